org 100h
%include "core.mac"
; 0Ch with AL=08h: what waits is dropped, then a key is read; its AL in hex on standard
; error. From a pipe nothing was typed ahead: the pipe's next byte is that key.
        mov ax, 0C08h
        int 21h
        call hex8
        mov ax, 4C00h
        int 21h
%include "kbd.inc"
