; CPU-bound work of a known result: N times (N the decimal number in the command tail, 1400
; when there is none) 65536 rounds of five instructions that add CX into a 32-bit sum kept
; in memory beside the code, as COM programs keep their data. Prints the sum in hexadecimal:
; N * 7FFF8000h modulo 2^32.
%include "cmp.inc"
        org 100h
        mov si, 81h
        xor bx, bx
.skip:  lodsb
        cmp al, ' '
        je .skip
.dig:   sub al, '0'
        cmp al, 9
        ja .done
        xor ah, ah
        imul bx, bx, 10
        add bx, ax
        lodsb
        jmp .dig
.done:  test bx, bx
        jnz .outer
        mov bx, 1400
.outer: xor cx, cx
.inner: mov ax, [sum]
        add ax, cx
        mov [sum], ax
        adc word [sum + 2], 0
        loop .inner
        dec bx
        jnz .outer
        say "sum "
        mov ax, [sum + 2]
        call puthex
        mov ax, [sum]
        call puthex
        say 13, 10
        mov ax, 4C00h
        int 21h

sum:    dd 0

%include "cmplib.inc"
