; Console output through the three ways a program writes to it: INT 21h/02h (a character),
; 09h (a string up to '$') and 40h on handle 1 (bytes, '$' among them), with the controls
; DOS's teletype knows: CR, LF, TAB and BS.
%include "cmp.inc"
        org 100h
        mov dl, 'A'
        mov ah, 02h
        int 21h
        mov dl, 9
        int 21h
        mov dl, 'B'
        int 21h
        mov dl, 13
        int 21h
        mov dl, 10
        int 21h
        mov dx, line
        mov ah, 09h
        int 21h
        say "cost $5, ab", 8, "c", 13, 10
        say "p", 10, "q", 13, 10
        say "x", 9, "y", 9, "z", 13, 10
        mov ax, 4C00h
        int 21h

line:   db "string through 09h", 13, 10, "$ not shown"

%include "cmplib.inc"
