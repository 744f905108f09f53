org 100h
%include "hst.mac"
; Started in C:\TAVRINK1, tries to put another directory in its place: goes to the root,
; renames TAVRINK1 to OLD, removes TAVRINK1, renames USERDIR to TAVRINK1. Its exit code has
; a bit for each that went through (1, 2, 4).
        hstart
        xor bp, bp
        mov dx, root
        mov ah, 3Bh
        int 21h
        push ds
        pop es
        mov dx, tools
        mov di, old
        mov ah, 56h
        int 21h
        jc .rm
        or bp, 1
.rm:    mov dx, tools
        mov ah, 3Ah
        int 21h
        jc .swap
        or bp, 2
.swap:  mov dx, user
        mov di, tools
        mov ah, 56h
        int 21h
        jc .out
        or bp, 4
.out:   mov ax, bp
        hend
root:   db "\", 0
tools:  db "TAVRINK1", 0
old:    db "OLD", 0
user:   db "USERDIR", 0
%include "hst.inc"
