org 100h
%include "core.mac"
; The environment block on standard error: its strings (each NUL as '|'), then '#', the
; count word in hex and the program path.
        mov es, [2Ch]
        xor di, di
next:   cmp byte [es:di], 0
        je strings_end
string: mov al, [es:di]
        inc di
        cmp al, 0
        jne put
        mov al, '|'
put:    mov [ch1], al
        errout ch1, 1
        cmp byte [es:di - 1], 0
        jne string
        jmp next
strings_end:
        inc di
        mov byte [ch1], '#'
        errout ch1, 1
        mov ax, [es:di]
        call hex16
        add di, 2
path:   mov al, [es:di]
        cmp al, 0
        je done
        mov [ch1], al
        errout ch1, 1
        inc di
        jmp path
done:   mov ax, 4C00h
        int 21h
ch1:    db 0
%include "core.inc"
