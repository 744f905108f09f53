; The text modes as the BIOS data area and 10h/0Fh say them: each of modes 1, 0, 2, 7, then
; graphics mode 13h, then 3, and for each the mode byte (0449h), the columns (044Ah), the
; page size (044Ch) and 0Fh's AX, written once the last mode is set (setting a mode clears
; the screen).
%include "cmp.inc"
        org 100h
        mov si, modes
        mov di, seen
.next:  lodsb
        cmp al, 0FFh
        je .show
        mov ah, 0
        int 10h
        push ds
        mov ax, 40h
        mov ds, ax
        mov al, [49h]
        mov ah, 0
        mov bx, [4Ah]
        mov cx, [4Ch]
        pop ds
        mov [di], ax
        mov [di + 2], bx
        mov [di + 4], cx
        mov ah, 0Fh
        int 10h
        mov [di + 6], ax
        add di, 8
        jmp .next
.show:  mov si, seen
.line:  cmp si, di
        je .done
        say "mode "
        mov ax, [si]
        call puthex
        say " columns "
        mov ax, [si + 2]
        call putdec
        say " page "
        mov ax, [si + 4]
        call puthex
        say " 0Fh "
        mov ax, [si + 6]
        call puthex
        say 13, 10
        add si, 8
        jmp .line
.done:  mov ax, 4C00h
        int 21h
modes:  db 1, 0, 2, 7, 13h, 3, 0FFh
seen:   times 6 * 4 dw 0
%include "cmplib.inc"
