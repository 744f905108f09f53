org 100h
; A runtime's way on a 486: the coprocessor's errors as IRQ 13 with CR0.NE clear, which it
; clears itself. Takes INT 75h, clears NE, makes a DOS call, then divides by zero with the
; exception unmasked. Exits with 0 when INT 75h's handler ran once, 1 when it did not.
        mov ax, 2575h
        mov dx, irq13
        int 21h
        fninit
        fldcw [cw]
        mov eax, cr0
        and ax, 0FFDFh          ; NE
        mov cr0, eax
        mov ah, 30h             ; the DOS version, as a runtime asks at its start
        int 21h
        fld1
        fldz
        fdivp st1, st0
        fwait
        fstp st0
        mov al, 1
        cmp word [n75], 1
        jne done
        mov al, 0
done:   mov ah, 4Ch
        int 21h

irq13:  push ax
        fnclex
        mov al, 20h
        out 0A0h, al
        out 20h, al
        inc word [cs:n75]
        pop ax
        iret

cw:     dw 037Bh                ; all masked but division by zero
n75:    dw 0
