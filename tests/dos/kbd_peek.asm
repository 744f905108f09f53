org 100h
%include "core.mac"
; A look (16h/01h) until a key waits, its AX in hex; then DOS's reads (08h) while 0Bh says
; a key waits, each AL in hex; so a key looked at must still be there for DOS.
look:   mov ah, 01h
        int 16h
        jz look
        call hex16
more:   mov ah, 08h
        int 21h
        mov ah, 0
        call hex16
        mov ah, 0Bh
        int 21h
        cmp al, 0
        jne more
        mov ax, 4C00h
        int 21h
%include "kbd.inc"
