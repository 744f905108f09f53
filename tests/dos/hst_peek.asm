org 100h
; Looks for a key for ever, by the look named in the command tail: "b" 16h/01h, "e" 16h/11h,
; "k" 21h/0Bh, "d" 21h/06h with DL=FFh; "c" 16h/01h through a handler of its own that
; chains to the BIOS's. At the end of the input it must still end.
        mov al, [82h]
        cmp al, 'c'
        je chain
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
chain:  mov ax, 3516h
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov ax, 2516h
        mov dx, hook
        int 21h
        jmp bios
hook:   pushf
        call far [cs:old]
        retf 2
old:    dd 0
