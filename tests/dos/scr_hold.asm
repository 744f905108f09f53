org 100h
; Hides the cursor (10h/01h), sounds 500.08 Hz through the timer's ports (divisor 2386),
; writes "held" and waits for a key (16h/00h); then the tone off, and exits with 0.
        mov ah, 1
        mov cx, 2000h
        int 10h
        mov al, 0B6h
        out 43h, al
        mov ax, 2386
        out 42h, al
        mov al, ah
        out 42h, al
        in al, 61h
        or al, 3
        out 61h, al
        mov ah, 9
        mov dx, held
        int 21h
        mov ah, 0
        int 16h
        in al, 61h
        and al, 0FCh
        out 61h, al
        mov ax, 4C00h
        int 21h
held:   db "held$"
