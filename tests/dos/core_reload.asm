org 100h
; Runs the routine at slot, reads the file CODE.BIN over it and runs it again; exits with
; 10 times what the first run gave plus what the second gave (12 for a file "mov al, 2; ret").
        call slot
        mov [first], al
        mov ax, 3D00h
        mov dx, fname
        int 21h
        jc failed
        mov bx, ax
        mov ah, 3Fh
        mov cx, 3
        mov dx, slot
        int 21h
        jc failed
        mov ah, 3Eh
        int 21h
        call slot
        mov bl, al
        mov al, [first]
        mov cl, 10
        mul cl
        add al, bl
        mov ah, 4Ch
        int 21h
failed: mov ax, 4CFFh
        int 21h
slot:   mov al, 1
        ret
first:  db 0
fname:  db "CODE.BIN", 0
