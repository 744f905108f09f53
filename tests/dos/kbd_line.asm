org 100h
%include "core.mac"
; Lines read and their bytes written in hex on standard error, the count first. "l": one
; line through 0Ah into a buffer of 20 (CR LF, count, then the text and its CR). "h": reads
; of handle 0 (3Fh, 128 bytes) until one gives 0 bytes, then "eof".
        cmp byte [82h], 'h'
        je handle
        mov ah, 0Ah
        mov dx, buf
        int 21h
        errout crlf, 2
        mov al, [buf + 1]
        mov ah, 0
        call hex16
        mov cl, [buf + 1]
        mov ch, 0
        inc cx
        mov si, buf + 2
        call bytes
        jmp done
handle: mov ah, 3Fh
        mov bx, 0
        mov cx, 128
        mov dx, buf
        int 21h
        jc done
        call hex16
        mov cx, ax
        mov si, buf
        push cx
        call bytes
        pop cx
        jcxz eof
        jmp handle
eof:    errout eofmsg, 3
done:   mov ax, 4C00h
        int 21h
eofmsg: db "eof"
buf:    db 20, 0
        times 130 db 0
%include "kbd.inc"
