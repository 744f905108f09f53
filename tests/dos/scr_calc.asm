org 100h
; Computes for a few seconds without looking at the keyboard: "go" by the BIOS's teletype
; (no key check), then 4096 rounds of adding FFFFh..1 into DX:AX, then the sum in hex by
; INT 21h/09h. The sum shows only at the end, so that a test sees whether the loop is over.
        mov ax, 0E67h
        int 10h
        mov al, 'o'
        int 10h
        xor ax, ax
        xor dx, dx
        mov si, 4096
round:  mov cx, 0FFFFh
step:   add ax, cx
        adc dx, 0
        loop step
        dec si
        jnz round
        mov di, text
        xchg ax, dx
        call hex16
        xchg ax, dx
        call hex16
        mov dx, sum
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h

; AX in four hex digits at DI, DI moved past them.
hex16:  mov bx, ax
        mov cx, 4
digit:  rol bx, 4
        mov al, bl
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe put
        add al, 'A' - '9' - 1
put:    mov [di], al
        inc di
        loop digit
        ret

sum:    db " sum "
text:   db "00000000$"
