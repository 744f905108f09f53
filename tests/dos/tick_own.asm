org 100h
; Takes INT 08h (counting, then chaining to the BIOS's handler with a far jump) and INT 1Ch
; (counting), and computes without a call until its INT 08h has run 10 times. Writes on
; standard error: the hundredths of a second that took (from 21h/2Ch), its INT 08h and
; INT 1Ch counts, and how far the BIOS's count at 0040:006Ch went meanwhile.
%include "core.mac"
        mov ax, 3508h
        int 21h
        mov [old08], bx
        mov [old08 + 2], es
        mov ax, 351Ch
        int 21h
        mov [old1c], bx
        mov [old1c + 2], es
        mov ah, 2Ch
        int 21h
        call hundredths
        mov [start], ax
        mov ax, 40h
        mov es, ax
        mov ax, [es:6Ch]
        mov [bios], ax
        mov ax, 2508h
        mov dx, tick08
        int 21h
        mov ax, 251Ch
        mov dx, tick1c
        int 21h
spin:   mov ax, [n08]
        add ax, 1234h           ; work, as a program computes
        cmp word [n08], 10
        jb spin
        push ds
        lds dx, [old08]
        mov ax, 2508h
        int 21h
        pop ds
        push ds
        lds dx, [old1c]
        mov ax, 251Ch
        int 21h
        pop ds
        mov ah, 2Ch
        int 21h
        call hundredths
        sub ax, [start]
        jnc .pos
        add ax, 6000
.pos:   call hex16
        mov ax, [n08]
        call hex16
        mov ax, [n1c]
        call hex16
        mov ax, [es:6Ch]
        sub ax, [bios]
        call hex16
        mov ax, 4C00h
        int 21h

; CX:DX of 2Ch into hundredths within the minute.
hundredths:
        mov al, dh
        mov ah, 0
        mov bl, 100
        mul bl
        mov dh, 0
        add ax, dx
        ret

tick08: inc word [cs:n08]
        jmp far [cs:old08]
tick1c: inc word [cs:n1c]
        iret

old08:  dd 0
old1c:  dd 0
n08:    dw 0
n1c:    dw 0
start:  dw 0
bios:   dw 0
%include "core.inc"
