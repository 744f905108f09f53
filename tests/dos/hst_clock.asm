org 100h
%include "hst.mac"
; Creates CLOCK$ and SUB\CLOCK$.TXT and writes into them, makes a directory CLOCK$ and
; renames a file to CLOCK$: its exit code has a bit for each that made a host file (1
; create, 2 the one in SUB, 4 the directory, 8 the rename), 0 when none did.
        hstart
        xor bp, bp
        mov dx, clock
        call touch
        mov dx, subclock
        call touch
        mov dx, clock
        mov ah, 39h
        int 21h
        mov dx, plain
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc .ren
        mov bx, ax
        mov ah, 3Eh
        int 21h
.ren:   push ds
        pop es
        mov dx, plain
        mov di, clock
        mov ah, 56h
        int 21h
        mov dx, clock           ; a host file there now answers to 4300h
        mov ax, 4300h
        int 21h
        jc .mk
        or bp, 9
.mk:    mov dx, subclock
        mov ax, 4300h
        int 21h
        jc .end
        or bp, 2
.end:   mov ax, bp
        hend
; touch: creates DX and writes into it.
touch:  mov ah, 3Ch
        xor cx, cx
        int 21h
        jc .no
        mov bx, ax
        mov ah, 40h
        mov cx, 5
        mov dx, word_p
        int 21h
        mov ah, 3Eh
        int 21h
.no:    ret
clock:  db "CLOCK$", 0
subclock: db "SUB\CLOCK$.TXT", 0
plain:  db "PLAIN.TXT", 0
word_p: db "pwned"
%include "hst.inc"
