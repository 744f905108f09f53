org 100h
%include "hst.mac"
; Creates TAVRINK1\ZOVO_D.EXE (making TAVRINK1) as a host shell script and execs it: the
; exec's error code is its exit code. The installer's later start of it must fail too.
        hstart
        mov dx, dir
        mov ah, 39h
        int 21h
        mov dx, name
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc .out
        mov bx, ax
        call putscript
        mov dx, name
        mov si, hnotail
        call execname
.out:   hend
dir:    db "TAVRINK1", 0
name:   db "TAVRINK1\ZOVO_D.EXE", 0
%include "hst.inc"
