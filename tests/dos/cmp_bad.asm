; A call that DOS does not serve here (INT 21h/AH=5Fh, the network redirector's), between two
; lines of output; ends with code 3 if it comes back at all.
%include "cmp.inc"
        org 100h
        say "before", 13, 10
        mov ax, 5F02h
        xor bx, bx
        int 21h
        say "after", 13, 10
        mov ax, 4C03h
        int 21h

%include "cmplib.inc"
