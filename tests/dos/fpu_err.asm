org 100h
; An unmasked x87 exception (a division by zero) as a PC/AT raises it: IRQ 13, INT 75h, whose
; BIOS handler calls INT 02h. Takes INT 02h (clearing the exception and counting), divides,
; then takes INT 75h itself and divides again; then, with neither its own, divides once more
; and goes on. Exits with 0, or 1 when INT 02h's handler did not run once, 2 when INT 75h's
; did not run once.
        mov ax, 2502h
        mov dx, nmi
        int 21h
        call divide
        mov al, 1
        cmp word [n02], 1
        jne done
        mov ax, 2575h
        mov dx, irq13
        int 21h
        call divide
        mov al, 2
        cmp word [n75], 1
        jne done
        cmp word [n02], 1
        jne done
        push ds
        mov dx, 0F000h
        mov ds, dx
        mov ax, 2502h
        mov dx, 02h * 8
        int 21h
        mov ax, 2575h
        mov dx, 75h * 8
        int 21h
        pop ds
        call divide
        mov al, 0
done:   mov ah, 4Ch
        int 21h

divide: fninit
        fldcw [cw]
        fld1
        fldz
        fdivp st1, st0
        fwait
        fstp st0
        ret

nmi:    fnclex
        inc word [cs:n02]
        iret
irq13:  push ax
        fnclex
        mov al, 20h
        out 0A0h, al
        out 20h, al
        inc word [cs:n75]
        pop ax
        iret

cw:     dw 037Bh                ; all masked but division by zero
n02:    dw 0
n75:    dw 0
