; An EXE with two segments, a relocation and a stack of its own: writes its data segment's
; message on standard error, then DS and ES against the PSP, SS:SP and CS:IP as the header
; sets them (relative to the load segment), and ends with code 5.
; Offsets within the load module, which starts after the header.
%define O(x) ((x) - module)

        db "MZ"
        dw (image_end - $$) % 512   ; bytes in the last page
        dw (image_end - $$ + 511) / 512
        dw 1                        ; relocations
        dw (header_end - $$) / 16   ; header paragraphs
        dw 100h                     ; minimum allocation
        dw 0FFFFh                   ; maximum allocation
        dw 12h                      ; SS: the stack at 120h
        dw 200h                     ; SP
        dw 0                        ; checksum
        dw O(start)                 ; IP
        dw 0                        ; CS
        dw relocs - $$              ; relocation table
        dw 0                        ; overlay
relocs: dw O(fixup) + 1, 0
        align 16, db 0
header_end:

module:
start:  mov bx, es              ; the PSP
        mov ax, 0
fixup:  mov ax, 10h         ; the data at 100h        ; relocated: the load segment added
        mov ds, ax
        mov ah, 40h
        mov cx, msglen
        mov dx, O(msg) - O(data)
        push bx
        mov bx, 2
        int 21h
        pop bx
        mov ax, es
        sub ax, bx
        call hex16              ; 0: ES is the PSP
        mov ax, ss
        sub ax, bx
        sub ax, 10h
        call hex16              ; SS relative to the load segment
        mov ax, sp
        call hex16
        mov ax, cs
        sub ax, bx
        sub ax, 10h
        call hex16              ; CS relative to the load segment
        mov ax, 4C05h
        int 21h
hex16:  push ax
        push bx
        push cx
        push dx
        push ds
        push cs
        pop ds
        mov cx, 4
.digit: rol ax, 4
        push ax
        push cx
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .put
        add al, 7
.put:   mov [O(hexbuf)], al
        mov ah, 40h
        mov bx, 2
        mov cx, 1
        mov dx, O(hexbuf)
        int 21h
        pop cx
        pop ax
        loop .digit
        mov byte [O(hexbuf)], ' '
        mov ah, 40h
        mov bx, 2
        mov cx, 1
        mov dx, O(hexbuf)
        int 21h
        pop ds
        pop dx
        pop cx
        pop bx
        pop ax
        ret
hexbuf: db 0
        times 100h - ($ - module) db 0
data:
msg:    db "from the data segment "
msglen  equ $ - msg
        times 120h - ($ - module) db 0
stack:  times 200h db 0
image_end:
