org 100h
%include "core.mac"
; Standard output as DOS hands it to a program. On standard error: what 4400h says of handle
; 1 before and after the writes, and when it is no device, whether a read of it fails (its
; error code, 0000 when it reads). Then one piece of text each way: 09h, 02h, 06h and 40h on handle 1 follow
; a redirected handle 1; INT 29h and the BIOS's teletype stay on the screen; 40h on handle 2
; goes to standard error.
        call info
        test dl, 80h
        jnz .text
        mov ah, 3Fh             ; a read of handle 1: refused when it is a file written into
        mov bx, 1
        mov cx, 0
        mov dx, buf
        int 21h
        jc .code
        xor ax, ax
.code:  call hex16
.text:
        mov ah, 9
        mov dx, nine
        int 21h
        mov ah, 2
        mov dl, 'b'
        int 21h
        mov ah, 6
        mov dl, 'c'
        int 21h
        mov ah, 40h
        mov bx, 1
        mov cx, fortylen
        mov dx, forty
        int 21h
        mov al, 'f'
        int 29h
        mov ax, 0E74h           ; 't'
        xor bx, bx
        int 10h
        call info
        errout err, errlen
        mov ax, 4C00h
        int 21h

info:   mov ax, 4400h
        mov bx, 1
        int 21h
        mov ax, dx
        jmp hex16

nine:   db "nine$"
forty:  db "forty", 13, 10
fortylen equ $ - forty
err:    db "err"
errlen  equ $ - err
buf:    db 0
%include "core.inc"
