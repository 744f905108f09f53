; CPU-bound work of a known result: N times (N the decimal number in the command tail, 1400
; when there is none) 65536 rounds of five instructions that add CX into a 32-bit sum in
; memory, then the sum in hexadecimal: N * 7FFF8000h modulo 2^32. The sum is kept beside the
; code, as COM programs keep their data, or with a second word "far" 32 KiB away from it, in
; a page of its own.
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
.done:  add al, '0'             ; the byte after the number
        test bx, bx
        jnz .where
        mov bx, 1400
.where: mov di, sum
        cmp al, 13
        je .outer
.blank: lodsb
        cmp al, ' '
        je .blank
        cmp al, 'f'
        jne .outer
        mov di, 8000h
        mov word [di], 0
        mov word [di + 2], 0
.outer: xor cx, cx
.inner: mov ax, [di]
        add ax, cx
        mov [di], ax
        adc word [di + 2], 0
        loop .inner
        dec bx
        jnz .outer
        say "sum "
        mov ax, [di + 2]
        call puthex
        mov ax, [di]
        call puthex
        say 13, 10
        mov ax, 4C00h
        int 21h

sum:    dd 0

%include "cmplib.inc"
