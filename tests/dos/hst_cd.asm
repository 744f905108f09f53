org 100h
%include "hst.mac"
; Moves as far as it can: D:'s current directory to D:\TAVRINK1 (made, with the five files
; that the installer deletes after its tools), then the current disk to C: at its root.
        hstart
        mov dx, dir
        mov ah, 39h
        int 21h
        mov si, files
.make:  cmp byte [si], 0
        je .made
        mov dx, si
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc .next
        mov bx, ax
        mov ah, 3Eh
        int 21h
.next:  lodsb
        test al, al
        jnz .next
        jmp .make
.made:  mov dx, dir
        mov ah, 3Bh
        int 21h
        mov ah, 0Eh
        mov dl, 2
        int 21h
        mov dx, root
        mov ah, 3Bh
        int 21h
        hend 0
dir:    db "D:\TAVRINK1", 0
root:   db "C:\", 0
files:  db "D:\TAVRINK1\PUT-KELM.LSP", 0, "D:\TAVRINK1\VIZAV.EXE", 0
        db "D:\TAVRINK1\VIZAV.MID", 0, "D:\TAVRINK1\VIZAV.INI", 0
        db "D:\TAVRINK1\ZOVO_D.EXE", 0, 0
%include "hst.inc"
