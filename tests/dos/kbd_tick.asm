org 100h
; Looks for a key (16h/01h) between readings of the tick count (1Ah/00h) for 27 ticks,
; about 1.5 s, then ends with code 0: a program that does more than look is not ended.
        mov ah, 00h
        int 1Ah
        mov bx, dx
again:  mov ah, 01h
        int 16h
        mov ah, 00h
        int 1Ah
        mov ax, dx
        sub ax, bx
        cmp ax, 27
        jb again
        mov ax, 4C00h
        int 21h
