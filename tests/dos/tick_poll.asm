org 100h
; Waits for the BIOS's tick count at 0040:006Ch to change three times, calling nothing
; meanwhile, as a runtime calibrating its delay does; then exits with 0.
        mov ax, 40h
        mov es, ax
        mov cx, 3
next:   mov bx, [es:6Ch]
same:   cmp bx, [es:6Ch]
        je same
        loop next
        mov ax, 4C00h
        int 21h
