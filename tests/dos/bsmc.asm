; A self-modifying loop for bench/dosbench: 1,000,000 rounds that each store the round's low
; byte into the immediate of an instruction further on in the same block, then add what
; that instruction loads, as a program that patches its own code does. Then the sum of the
; bytes, in hexadecimal (79889A0h; stale code would give another).
%include "cmp.inc"
        org 100h
        xor si, si              ; the sum, in DI:SI
        xor di, di
        mov bx, 16
.outer: mov cx, 62500
.inner: mov [.op + 1], cl
.op:    mov al, 0
        xor ah, ah
        add si, ax
        adc di, 0
        loop .inner
        dec bx
        jnz .outer
        say "sum "
        mov ax, di
        call puthex
        mov ax, si
        call puthex
        say 13, 10
        mov ax, 4C00h
        int 21h

%include "cmplib.inc"
