org 100h
; A CPU-bound loop of known result: 300 rounds of adding 1000h..1 into DX:AX with add/adc,
; storing the sum beside the code at every step; after each round an INT 60h into its own
; handler and a 0Bh call. Writes DX and AX on standard error at the end.
        mov ax, 2560h
        mov dx, handler
        int 21h
        xor ax, ax
        xor dx, dx
        mov si, 300
round:  mov cx, 1000h
step:   add ax, cx
        adc dx, 0
        mov [sum], ax
        loop step
        int 60h
        push ax
        mov ah, 0Bh
        int 21h
        pop ax
        dec si
        jnz round
        xchg ax, dx
        call hex16
        xchg ax, dx
        call hex16
        mov ax, 4C00h
        int 21h
handler:
        inc word [cs:calls]
        iret
calls:  dw 0
sum:    dw 0
%include "core.inc"
