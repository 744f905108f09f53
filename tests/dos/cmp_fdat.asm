; A file's date and time (INT 21h/57h): set on DATA.TXT to 30.12.1997 12:34:56, then read
; back, from the same handle and after opening the file again.
%include "cmp.inc"
        org 100h
        say "open"
        mov dx, name
        mov ax, 3D02h
        int 21h
        call result
        mov bx, ax
        say "set"
        mov cx, (12 << 11) | (34 << 5) | (56 / 2)
        mov dx, ((1997 - 1980) << 9) | (12 << 5) | 30
        mov ax, 5701h
        int 21h
        call result
        call get
        mov ah, 3Eh
        int 21h
        mov dx, name
        mov ax, 3D00h
        int 21h
        mov bx, ax
        call get
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h

; get: the date and time of handle BX, as the two words DOS gives.
get:    say "get"
        mov ax, 5700h
        int 21h
        call result
        mov ax, dx
        call puthex
        say " "
        mov ax, cx
        call puthex
        say 13, 10
        ret

name:   db "DATA.TXT", 0

%include "cmplib.inc"
