org 100h
%include "hst.mac"
; Writes a host shell script over its own image (its path from the end of its environment),
; then execs itself: the exec's error code is its exit code (5 when it cannot open itself).
        hstart
        push ds
        mov ds, [2Ch]
        xor si, si
.scan:  cmp word [si], 0
        je .found
        inc si
        jmp .scan
.found: add si, 4               ; the double NUL, the count word
        mov di, path
.copy:  lodsb
        stosb
        test al, al
        jnz .copy
        pop ds
        mov dx, path
        mov ax, 3D02h
        int 21h
        jc .out
        mov bx, ax
        call putscript
        mov dx, path
        mov si, hnotail
        call execname
.out:   hend
path:   times 128 db 0
%include "hst.inc"
