org 100h
%include "core.mac"
; Its tail through 29h twice (AL=1: leading separators skipped), each time AL, the count of
; bytes taken and the FCB's drive (hex) and 11 name bytes on standard error.
        mov si, 81h
        call parse
        call parse
        mov ax, 4C00h
        int 21h
parse:  mov bx, si
        mov di, fcb
        mov ax, 2901h
        int 21h
        mov ah, 0
        call hex16
        mov ax, si
        sub ax, bx
        call hex16
        mov al, [fcb]
        mov ah, 0
        call hex16
        push si
        errout fcb + 1, 11
        pop si
        ret
fcb:    times 37 db 0
%include "core.inc"
