org 100h
; "drawn" straight into video memory at row 1, then a wait for a key by the mode in the
; command tail: "b" 16h/00h, "c" 21h/08h, "l" 21h/0Ah, "h" a read of handle 0. What it drew
; must show while it waits.
        mov ax, 0B800h
        mov es, ax
        mov si, text
        xor di, di
        mov cx, 5
        mov ah, 07h
draw:   lodsb
        stosw
        loop draw
        mov al, [82h]
        cmp al, 'c'
        je char
        cmp al, 'l'
        je line
        cmp al, 'h'
        je handle
        mov ah, 00h
        int 16h
        jmp done
char:   mov ah, 08h
        int 21h
        jmp done
line:   mov ah, 0Ah
        mov dx, buf
        int 21h
        jmp done
handle: mov ah, 3Fh
        xor bx, bx
        mov cx, 10
        mov dx, buf + 2
        int 21h
done:   mov ax, 4C00h
        int 21h
text:   db "drawn"
buf:    db 10, 0
        times 12 db 0
