org 100h
%include "hst.mac"
; Creates WIPE.TXT and, with the file open, writes over the first memory control block, then
; calls DOS: the machine ends it there ("memory control blocks destroyed").
        hstart
        mov dx, name
        mov ah, 3Ch
        xor cx, cx
        int 21h
        xor ax, ax
        mov es, ax
        mov byte [es:1000h], 0
        mov ah, 30h
        int 21h
        hend 0
name:   db "WIPE.TXT", 0
%include "hst.inc"
