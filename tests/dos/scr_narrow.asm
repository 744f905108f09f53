org 100h
; Mode 1, 40 x 25: the data area says so, and 10h/0Fh; teletype "Forty" from the top left,
; then at column 40 of row 3 "AB" by teletype: "A" there, "B" at the start of row 4; "R" in
; 1Eh written into video memory at row 2, column 1 (offset 80 at 40 columns). Exits with 0,
; or 1 when the data area or 0Fh do not say 40 columns.
        mov ax, 0001h
        int 10h
        mov ah, 0Fh
        int 10h
        mov dl, 1
        cmp ax, 2801h           ; 40 columns, mode 1
        jne done
        push ds
        mov ax, 40h
        mov ds, ax
        cmp byte [49h], 1
        jne bad
        cmp word [4Ah], 40
        jne bad
        cmp word [4Ch], 800h
        jne bad
        pop ds
        mov si, forty
.put:   lodsb
        test al, al
        jz .wrap
        mov ah, 0Eh
        xor bx, bx
        int 10h
        jmp .put
.wrap:  mov ah, 2
        xor bx, bx
        mov dx, 0227h           ; row 3, column 40
        int 10h
        mov ax, 0E41h
        int 10h
        mov ax, 0E42h
        int 10h
        push es
        mov ax, 0B800h
        mov es, ax
        mov word [es:80], 1E52h ; "R" in 1Eh
        pop es
        mov dl, 0
done:   mov al, dl
        mov ah, 4Ch
        int 21h
bad:    pop ds
        jmp done
forty:  db "Forty", 0
