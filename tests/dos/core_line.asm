org 100h
; One line through 0Ah into a buffer of 10, then its count and text on standard error.
        mov ah, 0Ah
        mov dx, buf
        int 21h
        mov al, [buf + 1]
        mov ah, 0
        call hex16
        mov cl, [buf + 1]
        mov ch, 0
        mov ah, 40h
        mov bx, 2
        mov dx, buf + 2
        int 21h
        mov ax, 4C00h
        int 21h
buf:    db 10, 0
        times 10 db 0
%include "core.inc"
