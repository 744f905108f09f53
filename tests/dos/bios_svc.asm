org 100h
; The BIOS segment and the BIOS's services, each check exiting with its own number when it
; fails (0: all held):
;  1-2  the model byte (FCh, an AT) and the BIOS date at F000:FFF5
;  3    the vectors the machine installs lead into F000h
;  4-7  a handler of INT 21h chaining by a far jump: DOS answers through it, CF and IF as
;       DOS gives them
;  8-9  one chaining by pushf / call far: the same answers, CF through its retf 2
;  10-15 INT 15h: 88h AX=0, C0h's table, an unknown function CF with AH=86h, 86h waits,
;       4Fh, 85h/90h/91h, reached by a far call to the old vector as a chaining handler does
;  16-19 INT 13h, 14h and 17h answer "no such device", 05h and 19h return
;  20   INT 08h's own code counts a tick at 0040:006Ch
;  21-22 a graphics mode (13h, 04h, 12h) is refused: the text mode stays, at 0449h and by
;       10h/0Fh; mode 2 is taken and said
;  23   an exec (of NOTHING.COM) through the far-jump chain, made with CF set: CF comes back
;       clear after the child's end, as exec's success returns it
        mov ax, 0F000h
        mov es, ax
        mov al, 1
        cmp byte [es:0FFFEh], 0FCh
        jne fail
        mov al, 2
        cmp byte [es:0FFF7h], '/'
        jne fail
        cmp byte [es:0FFFAh], '/'
        jne fail
        ; 3: the vectors
        xor ax, ax
        mov es, ax
        mov si, vecs
.vec:   lodsb
        cmp al, 0FFh
        je .vdone
        mov bl, al
        mov bh, 0
        shl bx, 2
        cmp word [es:bx + 2], 0F000h
        mov al, 3
        jne fail
        jmp .vec
.vdone:
        mov ax, 3521h
        int 21h
        mov [old21], bx
        mov [old21 + 2], es
        ; 4-7: a far-jump chain
        mov ax, 2521h
        mov dx, jump21
        int 21h
        mov ah, 30h
        int 21h
        mov ah, al
        mov al, 4
        cmp ah, 5
        jne fail
        call openmissing
        mov al, 5
        jnc fail
        cmp word [result], 2
        jne fail
        mov al, 6
        test word [flags], 0200h
        jz fail
        mov al, 7
        cmp word [calls], 2
        jne fail
        ; 8-9: a pushf / call far chain
        mov ax, 2521h
        mov dx, call21
        int 21h
        call openmissing
        mov al, 8
        jnc fail
        cmp word [result], 2
        jne fail
        mov ah, 30h
        int 21h
        mov ah, al
        mov al, 9
        cmp ah, 5
        jne fail
        push ds
        lds dx, [old21]
        mov ax, 2521h
        int 21h
        pop ds
        ; 10-15: INT 15h through its old vector
        mov ah, 88h
        mov ax, 88FFh
        call bios15
        mov bl, 10
        jc failbl
        test ax, ax
        jnz failbl
        mov ah, 0C0h
        call bios15
        mov bl, 11
        jc failbl
        cmp word [es:bx], 8
        mov bl, 11
        jb failbl
        mov bx, [es:bx - 0]
        mov ah, 0C0h
        call bios15
        cmp byte [es:bx + 2], 0FCh
        mov bl, 11
        jne failbl
        mov ah, 24h
        call bios15
        mov bl, 12
        jnc failbl
        cmp ah, 86h
        jne failbl
        mov ah, 86h
        xor cx, cx
        mov dx, 10000
        call bios15
        mov bl, 13
        jc failbl
        mov ax, 4F1Eh
        clc
        call bios15
        mov bl, 14
        jnc failbl
        cmp al, 1Eh
        jne failbl
        mov si, hooks
.hook:  lodsb
        test al, al
        jz .hdone
        mov ah, al
        stc
        call bios15
        mov bl, 15
        jc failbl
        jmp .hook
.hdone:
        ; 16-19: devices this PC has not
        mov ah, 0
        mov dl, 0
        int 13h
        mov al, 16
        jnc fail
        test ah, ah
        jz fail
        mov ah, 15h
        mov dl, 80h
        int 13h
        mov al, 17
        test ah, ah
        jnz fail
        mov ah, 3
        xor dx, dx
        int 14h
        mov al, 18
        test ah, 80h
        jz fail
        mov ah, 2
        xor dx, dx
        int 17h
        mov al, 19
        test ah, 1
        jz fail
        int 5
        int 19h
        ; 20: INT 08h's code, called as the timer calls it
        mov ax, 40h
        mov es, ax
        mov di, [es:6Ch]
        pushf
        cli
        push es
        xor ax, ax
        mov es, ax
        pushf
        call far [es:8 * 4]
        pop es
        popf
        mov ax, [es:6Ch]
        sub ax, di
        mov bl, 20
        cmp ax, 1
        jb failbl
        cmp ax, 2
        ja failbl
        ; 21-22: video modes
        mov si, graphics
.mode:  lodsb
        test al, al
        jz .mdone
        mov ah, 0
        int 10h
        mov ah, 0Fh
        int 10h
        mov bl, 21
        cmp al, 3
        jne failbl
        cmp ah, 80
        jne failbl
        cmp byte [es:49h], 3
        jne failbl
        jmp .mode
.mdone: mov ax, 0002h
        int 10h
        mov ah, 0Fh
        int 10h
        mov bl, 22
        cmp al, 2
        jne failbl
        cmp byte [es:49h], 2
        jne failbl
        mov ax, 0003h
        int 10h
        ; 23: exec through the chain
        mov ah, 4Ah
        mov bx, 1000h           ; 64 KiB: room for the child
        push cs
        pop es
        int 21h
        mov ax, 2521h
        mov dx, jump21
        int 21h
        mov [params + 4], cs
        mov [params + 8], cs
        mov [params + 12], cs
        push cs
        pop es
        mov bx, params
        mov dx, child
        mov ax, 4B00h
        stc
        int 21h
        mov bl, 23
        jc failbl
        lds dx, [cs:old21]
        mov ax, 2521h
        int 21h
        push cs
        pop ds
        mov al, 0
        jmp fail
failbl: mov al, bl
fail:   mov ah, 4Ch
        int 21h

; 3Dh on a file that is not there, through whatever INT 21h is: CF, AX and the flags after.
openmissing:
        mov ax, 3D00h
        mov dx, missing
        sti
        int 21h
        mov [result], ax
        pushf
        pop word [flags]
        push word [flags]
        popf
        ret

; INT 15h with AX..DX as they are, by a far call to its vector as a chaining handler makes.
bios15:
        push ds
        push ax
        xor ax, ax
        mov ds, ax
        pop ax
        pushf
        call far [15h * 4]
        pop ds
        ret

jump21: inc word [cs:calls]
        cmp ah, 4Ch             ; flags changed before the chain: DOS's own come back
        jmp far [cs:old21]
call21: inc word [cs:calls]
        pushf
        call far [cs:old21]
        retf 2

vecs:   db 08h, 09h, 10h, 13h, 15h, 16h, 1Ch, 21h, 28h, 2Fh, 0FFh
graphics: db 13h, 04h, 12h, 0
child:  db "NOTHING.COM", 0
params: dw 0, tail, 0, 5Ch, 0, 6Ch, 0
tail:   db 0, 13
hooks:  db 85h, 90h, 91h, 0
missing: db "NOFILE.XYZ", 0
old21:  dd 0
calls:  dw 0
result: dw 0
flags:  dw 0
