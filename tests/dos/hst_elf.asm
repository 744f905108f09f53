org 100h
%include "hst.mac"
; Execs SH, a host ELF program found on its disk, with a shell command in the tail: the
; exec's error code is its exit code.
        hstart
        mov dx, name
        mov si, htail
        call execname
        hend
name:   db "SH", 0
%include "hst.inc"
