org 100h
; Ctrl-C against programs that would keep it from ending them, by the mode in the command
; tail. Each shows "ready" (21h/09h) once it waits. Its INT 23h handler, where it takes one,
; counts its runs into video memory (row 2, column 1: '1', '2', ...) without calling DOS.
;   n  no handler of its own; a loop that makes no call
;   s  a handler that returns; a loop that makes no call
;   h  a handler that never returns nor calls DOS; the program idles on 0Bh
;   r  a handler that returns; the program idles on 0Bh until it has run twice, then ends
;      with code 2
;   w  a handler that returns; the program reads a key with 08h (made again after the
;      handler), writes it in hex on standard error and ends with the handler's count
        mov ax, 0B800h
        mov es, ax
        mov al, [82h]
        mov [mode], al
        cmp al, 'n'
        je ready
        mov dx, back
        cmp al, 'h'
        jne take
        mov dx, stay
take:   mov ax, 2523h
        int 21h
ready:  mov dx, readymsg
        mov ah, 09h
        int 21h
        mov al, [mode]
        cmp al, 'r'
        je idle
        cmp al, 'h'
        je idle
        cmp al, 'w'
        je key
spin:   jmp spin
idle:   mov ah, 0Bh
        int 21h
        cmp byte [cs:count], 2
        jb idle
        mov ax, 4C02h
        int 21h
key:    mov ah, 08h
        int 21h
        mov [hexout], al
        shr byte [hexout], 4
        and al, 0Fh
        mov [hexout + 1], al
        add word [hexout], 3030h
        mov ah, 40h
        mov bx, 2
        mov cx, 2
        mov dx, hexout
        int 21h
        mov al, [cs:count]
        mov ah, 4Ch
        int 21h
; The handlers: count into video memory.
back:   inc byte [cs:count]
        push ax
        mov al, [cs:count]
        add al, '0'
        mov [es:160], al
        pop ax
        iret
stay:   inc byte [cs:count]
        mov al, [cs:count]
        add al, '0'
        mov [es:160], al
.ever:  jmp .ever
count:  db 0
mode:   db 0
hexout: db 0, 0
readymsg: db "ready$"
