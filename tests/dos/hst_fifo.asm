org 100h
%include "hst.mac"
; Execs FIFO.COM, a FIFO on its disk, then loads it as an overlay: the two error codes
; are its exit code (5 and 5: 55h).
        hstart
        mov dx, name
        mov si, hnotail
        call execname
        mov cl, 4
        shl al, cl
        mov [first], al
        mov word [ovl], 3000h
        push cs
        pop es
        mov bx, ovl
        mov dx, name
        mov ax, 4B03h
        int 21h
        jc .failed
        mov al, 0
.failed:
        or al, [first]
        hend
name:   db "FIFO.COM", 0
first:  db 0
ovl:    dw 0, 0
%include "hst.inc"
