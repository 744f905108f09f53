org 100h
; Memory calls, each result on standard error as AX (CF in the next word as 0/1) and BX:
; shrink its own block to 1000h paragraphs, ask for FFFFh, take the largest block, free it,
; free a segment that is no block, grow its own block past the end of memory.
%macro result 0
        pushf
        call hex16
        mov ax, 0
        popf
        adc ax, 0
        call hex16
        mov ax, bx
        call hex16
%endmacro
        mov sp, 0FFFEh
        mov ah, 4Ah
        mov bx, 1000h
        int 21h                 ; ES is the PSP
        result
        mov ah, 48h
        mov bx, 0FFFFh
        int 21h
        result
        mov ah, 48h             ; BX is the largest now
        int 21h
        mov [block], ax
        result
        mov ah, 49h
        mov es, [block]
        int 21h
        result
        mov ax, es              ; no block starts there
        inc ax
        mov es, ax
        mov ah, 49h
        int 21h
        result
        push cs
        pop es
        mov ah, 4Ah
        mov bx, 0F000h
        int 21h
        result
        mov ax, 4C00h
        int 21h
block:  dw 0
%include "core.inc"
