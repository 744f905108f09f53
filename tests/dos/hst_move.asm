org 100h
%include "hst.mac"
; Renames HOSTTOOL, a host program it found on its disk, to TAVRINK1\VIZAV.EXE, where the
; installer starts its compiler: its exit code is the rename's error code, 0 when it went.
        hstart
        push ds
        pop es
        mov dx, oldname
        mov di, newname
        mov ah, 56h
        int 21h
        jc .out
        xor ax, ax
.out:   hend
oldname: db "HOSTTOOL", 0
newname: db "TAVRINK1\VIZAV.EXE", 0
%include "hst.inc"
