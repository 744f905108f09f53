org 100h
%include "core.mac"
; 16 keys stuffed into the BIOS's buffer (16h/05h, CX = 1E41h + n), AL of each in hex; then
; 15 keys read (16h/00h), each AX in hex.
        mov cx, 16
        mov dx, 1E41h
stuff:  push cx
        mov cx, dx
        mov ah, 05h
        int 16h
        call hex8
        inc dx
        pop cx
        loop stuff
        errout crlf, 2
        mov cx, 15
read:   mov ah, 00h
        int 16h
        call hex16
        loop read
        mov ax, 4C00h
        int 21h
%include "kbd.inc"
