org 100h
%include "core.mac"
; Starts the program named by its tail's first word with the rest of the tail, then writes
; on standard error what 4Bh returned (AX, CF), what 4Dh gives, and whether its own stack
; and data came through ("ok").
        mov sp, stack_top
        mov ah, 4Ah
        mov bx, 100h            ; 4 KiB are enough for this program
        int 21h
        mov si, 82h             ; the name: up to the next blank
        mov di, name
copy:   lodsb
        cmp al, ' '
        je named
        cmp al, 13
        je named
        stosb
        jmp copy
named:  mov byte [di], 0
        dec si                  ; the child's tail starts at the blank
        mov di, tail + 1
        xor cx, cx
rest:   lodsb
        stosb
        cmp al, 13
        je tailed
        inc cx
        jmp rest
tailed: mov [tail], cl
        mov [params + 4], cs
        mov word [params + 2], tail
        mov [params + 8], cs
        mov [params + 12], cs
        mov word [marker], 1234h
        mov ax, 4B00h
        mov dx, name
        mov bx, params
        int 21h
        pushf
        call hex16
        mov ax, 0
        popf
        adc ax, 0
        call hex16
        mov ah, 4Dh
        int 21h
        call hex16
        cmp word [marker], 1234h
        jne bad
        cmp sp, stack_top
        jne bad
        errout okmsg, 2
bad:    mov ax, 4C00h
        int 21h
okmsg:  db "ok"
marker: dw 0
params: dw 0, 0, 0, 5Ch, 0, 6Ch, 0
name:   times 80 db 0
tail:   times 130 db 0
%include "core.inc"
        times 256 db 0
stack_top:
