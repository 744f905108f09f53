org 100h
%include "core.mac"
; The PSP as loaded: AX at entry, the tail's length and text, then each FCB's drive (hex)
; and its 11 name bytes, all on standard error.
        call hex16              ; AX: FCB drive validity
        mov al, [80h]
        mov ah, 0
        call hex16
        mov ah, 40h
        mov bx, 2
        mov cl, [80h]
        mov ch, 0
        inc cx                  ; the CR too
        mov dx, 81h
        int 21h
        mov al, [5Ch]
        mov ah, 0
        call hex16
        errout 5Dh, 11
        mov al, [6Ch]
        mov ah, 0
        call hex16
        errout 6Dh, 11
        mov ax, 4C00h
        int 21h
%include "core.inc"
