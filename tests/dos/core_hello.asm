org 100h
; Console output three ways: 09h, 02h and handle 1 (40h), with CR LF and a TAB.
        mov ah, 9
        mov dx, hello
        int 21h
        mov si, two
next:   lodsb
        cmp al, 0
        je written
        mov dl, al
        mov ah, 2
        int 21h
        jmp next
written:
        mov ah, 40h
        mov bx, 1
        mov cx, donelen
        mov dx, done
        int 21h
        mov ax, 4C00h
        int 21h
hello:  db "Hello, DOS", 13, 10, "$"
two:    db "two", 9, "calls", 13, 10, 0
done:   db "done"
donelen equ $ - done
