org 100h
%include "hst.mac"
; Creates TSR.TXT, writes "t" into it, and stays resident with the file open (31h).
        hstart
        mov dx, name
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc .out
        mov bx, ax
        mov ah, 40h
        mov cx, 1
        mov dx, byte_t
        int 21h
        mov ax, 3100h
        mov dx, 200h
        int 21h
.out:   hend 1
name:   db "TSR.TXT", 0
byte_t: db "t"
%include "hst.inc"
