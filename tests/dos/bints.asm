; An INT-heavy loop for bench/dosbench: 300,000 calls of INT 21h/30h (the DOS version), then
; the count of calls that gave a major version of 2 or more, in hexadecimal (493E0h).
%include "cmp.inc"
        org 100h
        xor si, si              ; the count, in DI:SI
        xor di, di
        mov bx, 5
.outer: mov cx, 60000
.inner: push bx
        push cx
        mov ah, 30h
        int 21h
        pop cx
        pop bx
        cmp al, 2
        jb .next
        add si, 1
        adc di, 0
.next:  loop .inner
        dec bx
        jnz .outer
        say "calls "
        mov ax, di
        call puthex
        mov ax, si
        call puthex
        say 13, 10
        mov ax, 4C00h
        int 21h

%include "cmplib.inc"
