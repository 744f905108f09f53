; Keyboard input from standard input: two characters without echo (INT 21h/08h), one with
; echo (01h), a buffered line (0Ah), then the rest through handle 0 (3Fh) until it ends.
%include "cmp.inc"
        org 100h
        mov ah, 08h
        int 21h
        call show
        mov ah, 08h
        int 21h
        call show
        mov ah, 01h
        int 21h
        say 13, 10
        call show
        mov byte [buf], 20
        mov dx, buf
        mov ah, 0Ah
        int 21h
        say 13, 10, "line "
        xor ax, ax
        mov al, [buf + 1]
        call putdec
        say " ["
        xor cx, cx
        mov cl, [buf + 1]
        mov dx, buf + 2
        call write
        say "]", 13, 10
.read:  mov dx, buf
        mov cx, 64
        xor bx, bx
        mov ah, 3Fh
        int 21h
        jc .fail
        say "read "
        call putdec
        test ax, ax
        jz .end
        mov cx, ax
        mov si, buf
.hex:   lodsb
        xor ah, ah
        say " "
        call puthex
        loop .hex
        say 13, 10
        jmp .read
.fail:  say "read"
        call result
.end:   say 13, 10
        mov ax, 4C00h
        int 21h

; show: AL as "key XX" in hexadecimal.
show:   xor ah, ah
        say "key "
        call puthex
        say 13, 10
        ret

buf:    times 80 db 0

%include "cmplib.inc"
