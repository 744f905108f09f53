org 100h
; Looks for a key for ever, by the look named in the command tail: "b" 16h/01h, "e" 16h/11h,
; "k" 21h/0Bh, "d" 21h/06h with DL=FFh. At the end of the input it must still end.
        mov al, [82h]
        cmp al, 'e'
        je enh
        cmp al, 'k'
        je check
        cmp al, 'd'
        je direct
bios:   mov ah, 01h
        int 16h
        jz bios
        jmp bios
enh:    mov ah, 11h
        int 16h
        jmp enh
check:  mov ah, 0Bh
        int 21h
        jmp check
direct: mov ah, 06h
        mov dl, 0FFh
        int 21h
        jmp direct
