org 100h
; Self-modifying code, which must run as it now stands on every engine. The tail's first
; letter picks the case; each exits with what its code gave. Each store into code follows a
; store into data in the same page, after which an engine may take the page for data only.
;   c  a store into the current block, over an instruction after it: 3 + 2 + 1 = 6
;   n  a store into the next block, already translated: 6 (stale code gives 9)
;   p  a store into a routine on another page of code: 6 (stale code gives 9)
;   m  a routine copied (rep movsb) over code that ran in the page of the code, as an
;      unpacker does, 5 times with its number: 2 * (5 + 4 + 3 + 2 + 1) = 30
;   f  the routine copied into the slot and run, then the slot read from a file (3Fh) holding
;      it with another number, and run again: 10 * 1 + 2 = 12
;   e  two children written as files and started by exec (4Bh) at the same place, each
;      ending with its own number: 10 * 1 + 2 = 12
;   b  a store into the running block over an instruction before it, which the next round
;      runs: 0 + 3 + 2 = 5 (stale code gives 0)
;   d  a routine copied into a page that held only data (filled by rep stosb first) and
;      run, then copied there again with another number and run: 10 * 1 + 2 = 12 (stale
;      code gives 11)
        mov sp, stack_top
        mov al, [82h]
        cmp al, 'c'
        je current
        cmp al, 'n'
        je next
        cmp al, 'p'
        je page
        cmp al, 'm'
        je copy
        cmp al, 'f'
        je file
        cmp al, 'e'
        je exec
        cmp al, 'b'
        je before
        cmp al, 'd'
        je data
        mov ax, 4CFFh
        int 21h

current:
        xor dl, dl
        mov cx, 3
.round: mov [scratch], cl
        mov [.op + 1], cl
.op:    mov al, 0
        add dl, al
        loop .round
        jmp done

next:   xor dl, dl
        mov cx, 3
.round: mov [scratch], cl
        mov [.op + 1], cl
        jmp .op
.op:    mov al, 0
        add dl, al
        loop .round
        jmp done

page:   xor dl, dl
        mov cx, 3
.round: mov [farscratch], cl
        mov [faraway + 1], cl
        call faraway
        add dl, al
        loop .round
        jmp done

copy:   xor dl, dl
        mov bx, 5
        cld
.round: mov [routine + 1], bl
        mov cx, 2
.twice: push cx
        mov si, routine
        mov di, slot
        mov cx, routinesize
        rep movsb
        call slot
        add dl, al
        pop cx
        loop .twice
        dec bx
        jnz .round
        jmp done

file:   cld
        mov byte [routine + 1], 1
        mov si, routine
        mov di, slot
        mov cx, routinesize
        rep movsb
        call slot
        mov dl, 10
        mul dl
        mov [first], al
        mov byte [routine + 1], 2
        mov ah, 3Ch
        xor cx, cx
        mov dx, codename
        int 21h
        jc failed
        mov bx, ax
        mov ah, 40h
        mov cx, routinesize
        mov dx, routine
        int 21h
        jc failed
        mov ah, 3Eh
        int 21h
        mov ax, 3D00h
        mov dx, codename
        int 21h
        jc failed
        mov bx, ax
        mov ah, 3Fh
        mov cx, routinesize
        mov dx, slot
        int 21h
        jc failed
        mov ah, 3Eh
        int 21h
        mov dl, [first]
        call slot
        add dl, al
        jmp done

exec:   mov ah, 4Ah
        mov bx, 1000h           ; 64 KiB: the rest is the children's
        int 21h
        mov byte [kid + 1], 1
        call spawn
        mov dl, 10
        mul dl
        mov dl, al
        mov byte [kid + 1], 2
        push dx
        call spawn
        pop dx
        add dl, al
        jmp done

; Writes kid into KID.COM, starts it and returns its exit code in AX.
spawn:  mov ah, 3Ch
        xor cx, cx
        mov dx, kidname
        int 21h
        jc failed
        mov bx, ax
        mov ah, 40h
        mov cx, kidsize
        mov dx, kid
        int 21h
        jc failed
        mov ah, 3Eh
        int 21h
        mov [params + 4], cs
        mov [params + 8], cs
        mov [params + 12], cs
        mov ax, 4B00h
        mov dx, kidname
        mov bx, params
        int 21h
        jc failed
        mov ah, 4Dh
        int 21h
        xor ah, ah
        ret

before: xor dl, dl
        mov cx, 3
.round: mov [scratch], cl
.op:    mov al, 0
        mov [.op + 1], cl
        add dl, al
        loop .round
        jmp done

data:   cld
        mov di, buffer
        mov cx, 1000h
        mov al, 0
        rep stosb
        mov byte [routine + 1], 1
        call .copy
        mov dl, 10
        mul dl
        mov dl, al
        mov byte [routine + 1], 2
        push dx
        call .copy
        pop dx
        add dl, al
        jmp done
.copy:  mov si, routine
        mov di, buffer + 100h
        mov cx, routinesize
        rep movsb
        jmp buffer + 100h

done:   mov al, dl
        mov ah, 4Ch
        int 21h
failed: mov ax, 4CFEh
        int 21h

routine:
        mov al, 0
        ret
routinesize equ $ - routine
slot:   times routinesize db 90h

kid:    mov ax, 4C00h           ; the child: its number in the byte after B8h
        int 21h
kidsize equ $ - kid
kidname: db "KID.COM", 0
codename: db "CODE.BIN", 0
first:  db 0
scratch: db 0
params: dw 0, 80h, 0, 5Ch, 0, 6Ch, 0
        times 200h db 0
stack_top:
        times 1400h - ($ - $$) db 0 ; on the next page but one
faraway:
        mov al, 0
        ret
farscratch: db 0
        times 2000h - ($ - $$) db 0 ; a page of its own, which holds only data at first
buffer:
