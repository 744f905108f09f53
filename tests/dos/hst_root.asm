org 100h
%include "hst.mac"
; Goes to the root of the current disk and ends well: a tool that moved where it stood.
        hstart
        mov dx, root
        mov ah, 3Bh
        int 21h
        hend 0
root:   db "\", 0
%include "hst.inc"
