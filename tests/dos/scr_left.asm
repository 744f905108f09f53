org 100h
; Sounds 500.08 Hz through the timer's ports (divisor 2386) and exits at once with the tone
; still on: the machine silences it at the program's end.
        mov al, 0B6h
        out 43h, al
        mov ax, 2386
        out 42h, al
        mov al, ah
        out 42h, al
        in al, 61h
        or al, 3
        out 61h, al
        mov ax, 4C00h
        int 21h
