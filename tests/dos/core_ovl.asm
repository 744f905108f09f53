org 100h
%include "core.mac"
; Loads the file named by its tail as an overlay (4Bh AL=3) into a block of its own, the
; relocation factor the block's segment; writes AX and CF, then the overlay's first word
; less the factor, then its next 6 bytes, on standard error.
        mov ah, 4Ah
        mov bx, 1000h
        int 21h
        mov ah, 48h
        mov bx, 100h
        int 21h
        mov [params], ax
        mov [params + 2], ax
        mov si, 82h
name:   lodsb
        cmp al, 13
        jne name
        mov byte [si - 1], 0
        mov ax, 4B03h
        mov dx, 82h
        push ds
        pop es
        mov bx, params
        int 21h
        pushf
        call hex16
        mov ax, 0
        popf
        adc ax, 0
        call hex16
        mov es, [params]
        mov ax, [es:0]
        sub ax, [params]
        call hex16
        push ds
        push es
        pop ds
        mov ah, 40h
        mov bx, 2
        mov cx, 6
        mov dx, 2
        int 21h
        pop ds
        mov ax, 4C00h
        int 21h
params: dw 0, 0
%include "core.inc"
