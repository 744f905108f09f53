org 100h
; The add/adc loop of core_loop (rounds of 1000h..1 into DX:AX, the sum stored beside the
; code at every step) with INT 1Ch its own, making no call: each tick stops the engine. The
; rounds go on until the handler has seen three ticks (at most 60000 rounds), however fast
; the machine. Writes DX, AX, the rounds and the ticks on standard error.
%include "core.mac"
        mov ax, 251Ch
        mov dx, tick
        int 21h
        xor ax, ax
        xor dx, dx
        xor si, si
round:  mov cx, 1000h
step:   add ax, cx
        adc dx, 0
        mov [sum], ax
        loop step
        inc si
        cmp si, 60000
        jae done
        cmp word [cs:ticks], 3
        jb round
done:
        push ax
        push dx
        push ds
        mov ax, 251Ch
        mov dx, 0F000h
        mov ds, dx
        mov dx, 1Ch * 8
        int 21h
        pop ds
        pop dx
        pop ax
        xchg ax, dx
        call hex16
        xchg ax, dx
        call hex16
        mov ax, si
        call hex16
        mov ax, [ticks]
        call hex16
        mov ax, 4C00h
        int 21h
tick:   inc word [cs:ticks]
        iret
ticks:  dw 0
sum:    dw 0
%include "core.inc"
