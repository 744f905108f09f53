; Ends with the exit code given as a decimal number in the command tail, through INT 21h/4Ch
; (taken modulo 256, as AL holds it). A tail of "int20", "ah00" or "ret" ends instead
; through INT 20h, INT 21h/00h or a near return to the PSP's INT 20h, with 5 in AL, which
; none of them passes on: the exit code is 0.
        org 100h
        mov si, 81h
        xor bx, bx
.skip:  lodsb
        cmp al, ' '
        je .skip
        mov dl, al
        mov ax, 0005h
        cmp dl, 'i'
        je .int20
        cmp dl, 'a'
        je .ah00
        cmp dl, 'r'
        je .ret
        mov al, dl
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
.int20: int 20h
.ah00:  xor ah, ah
        int 21h
.ret:   ret
