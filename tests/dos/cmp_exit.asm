; Ends through INT 21h/4Ch with the exit code given as a decimal number in the command tail
; (taken modulo 256, as AL holds it).
        org 100h
        mov si, 81h
        xor bx, bx
.skip:  lodsb
        cmp al, ' '
        je .skip
.dig:   sub al, '0'
        cmp al, 9
        ja .done
        xor ah, ah
        imul bx, bx, 10
        add bx, ax
        lodsb
        jmp .dig
.done:  mov al, bl
        mov ah, 4Ch
        int 21h
