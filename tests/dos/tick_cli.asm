org 100h
; With INT 1Ch its own: clears IF for 0.3 s (timed by 21h/2Ch), then sets it and computes
; without a call until a tick comes. Exits with 0, 1 when a tick came while IF was clear,
; 2 when none came after it was set.
        mov ax, 251Ch
        mov dx, tick
        int 21h
        cli
        mov ah, 2Ch
        int 21h
        mov bx, dx
held:   mov ah, 2Ch
        int 21h
        mov al, dh
        sub al, bh
        jnc .pos
        add al, 60
.pos:   mov ah, 100
        mul ah
        add al, dl
        adc ah, 0
        sub al, bl
        sbb ah, 0
        cmp ax, 30
        jl held
        cmp word [n], 0
        jne fail1
        sti
        mov cx, 0FFFFh
spin:   cmp word [n], 0
        jne ok
        loop spin
        mov al, 2
        jmp done
fail1:  mov al, 1
        jmp done
ok:     mov al, 0
done:   push ax
        mov ax, 251Ch
        push ds
        mov dx, 0F000h
        mov ds, dx
        mov dx, 1Ch * 8
        int 21h
        pop ds
        pop ax
        mov ah, 4Ch
        int 21h
tick:   inc word [cs:n]
        iret
n:      dw 0
