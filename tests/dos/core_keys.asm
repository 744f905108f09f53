org 100h
%include "core.mac"
; Keys through 08h until a 'q', each written in hex on standard error; 0Bh first, so a
; key waiting is seen before it is read. "keys: " first, once the program runs.
        errout prompt, 6
next:   mov ah, 0Bh
        int 21h
        mov ah, 8
        int 21h
        mov ah, 0
        call hex16
        cmp al, 'q'
        jne next
        mov ax, 4C00h
        int 21h
prompt: db "keys: "
%include "core.inc"
