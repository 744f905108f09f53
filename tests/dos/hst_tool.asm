org 100h
%include "hst.mac"
; Opens an existing program, TAVRINK1\VIZAV.EXE, for writing, writes a host shell script
; over it and execs it: the exec's error code is its exit code (2 when there is none).
        hstart
        mov dx, name
        mov ax, 3D01h
        int 21h
        jc .out
        mov bx, ax
        call putscript
        mov dx, name
        mov si, hnotail
        call execname
.out:   hend
name:   db "TAVRINK1\VIZAV.EXE", 0
%include "hst.inc"
