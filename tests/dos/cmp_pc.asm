; The PC under DOS: the BIOS's tick count moving while the program polls it without a call;
; its own INT 08h (chaining to the old one by a far jump) and INT 1Ch handlers run by the
; timer while it computes without a call; INT 15h's answers; a handler of INT 21h chaining
; to the old vector, through which DOS answers.
%include "cmp.inc"
        org 100h
        mov ax, 40h
        mov es, ax
        mov cx, 3
.poll:  mov bx, [es:6Ch]
.same:  cmp bx, [es:6Ch]
        je .same
        loop .poll
        say "the count ticked 3 times", 13, 10
        ; the timer into handlers of its own
        mov ax, 3508h
        int 21h
        mov [old08], bx
        mov [old08 + 2], es
        mov ax, 351Ch
        int 21h
        mov [old1c], bx
        mov [old1c + 2], es
        mov ax, 2508h
        mov dx, tick08
        int 21h
        mov ax, 251Ch
        mov dx, tick1c
        int 21h
.spin:  cmp word [n08], 5
        jb .spin
        push ds
        lds dx, [old08]
        mov ax, 2508h
        int 21h
        pop ds
        push ds
        lds dx, [old1c]
        mov ax, 251Ch
        int 21h
        pop ds
        say "INT 08h ran "
        mov ax, [n08]
        call putdec
        say ", INT 1Ch ran "
        mov ax, [n1c]
        call putdec
        say 13, 10
        ; INT 15h
        say "15h/88h"
        mov ah, 88h
        clc
        int 15h
        call result
        say "AX="
        call puthex
        say 13, 10
        say "15h/C0h"
        mov ah, 0C0h
        int 15h
        mov al, ah
        mov ah, 0
        call result
        say "model "
        mov al, [es:bx + 2]
        call puthex
        say 13, 10
        say "15h/86h"
        mov ah, 86h
        xor cx, cx
        mov dx, 50000
        int 15h
        mov al, ah
        mov ah, 0
        call result
        ; 21h chained
        mov ax, 3521h
        int 21h
        mov [old21], bx
        mov [old21 + 2], es
        mov ax, 2521h
        mov dx, hook21
        int 21h
        mov ah, 9
        mov dx, through
        int 21h
        say "open NOFILE.XYZ"
        mov ax, 3D00h
        mov dx, missing
        int 21h
        call result
        push ds
        lds dx, [old21]
        mov ax, 2521h
        int 21h
        pop ds
        say "the handler saw "
        mov ax, [n21]
        call putdec
        say " calls", 13, 10
        mov ax, 4C00h
        int 21h

tick08: inc word [cs:n08]
        jmp far [cs:old08]
tick1c: inc word [cs:n1c]
        iret
hook21: inc word [cs:n21]
        jmp far [cs:old21]

through: db "09h through the chained handler", 13, 10, "$"
missing: db "NOFILE.XYZ", 0
old08:  dd 0
old1c:  dd 0
old21:  dd 0
n08:    dw 0
n1c:    dw 0
n21:    dw 0
%include "cmplib.inc"
