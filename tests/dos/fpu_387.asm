org 100h
; The x87's answers as a 387 gives them, every exception masked: each case starts from
; FNINIT and reads the status word after it. Exits with 0, or the number of the first check
; that failed:
;   1  0/0 is not invalid, or is a zero divide       2  1/0 is not a zero divide alone
;   3  infinity/0 raises an exception                4  sqrt(-1) is not invalid
;   5  FYL2X of -1 is not invalid                    6  FYL2X of -1 did not pop
;   7  FYL2X of 0 is not a zero divide               8  FYL2X of 0 did not pop
;   9  FYL2X of 8 (times 1) is not 3, or raised an exception
IE      equ 01h
ZE      equ 04h

        ; 0/0
        fninit
        fldz
        fldz
        fdivp st1, st0
        mov bl, 1
        mov cx, IE
        call flags
        ; 1/0
        fninit
        fld1
        fldz
        fdivp st1, st0
        mov bl, 2
        mov cx, ZE
        call flags
        ; infinity/0, infinity from the 1/0 above
        fnclex
        fldz
        fdivp st1, st0
        mov bl, 3
        mov cx, 0
        call flags
        ; sqrt(-1)
        fninit
        fld1
        fchs
        fsqrt
        mov bl, 4
        mov cx, IE
        call flags
        ; log2(-1)
        fninit
        fld1
        fld1
        fchs
        fyl2x
        mov bl, 5
        mov cx, IE
        call flags
        mov bl, 6
        call popped
        ; log2(0)
        fninit
        fld1
        fldz
        fyl2x
        mov bl, 7
        mov cx, ZE
        call flags
        mov bl, 8
        call popped
        ; 1 * log2(8)
        fninit
        fld1
        fild word [eight]
        fyl2x
        fistp word [result]
        mov bl, 9
        mov cx, 0
        call flags
        cmp word [result], 3
        jne fail
        mov al, 0
        jmp done
fail:   mov al, bl
done:   mov ah, 4Ch
        int 21h

; Whether the invalid and zero-divide flags are exactly CX; fails with BL otherwise.
flags:  fnstsw [sw]
        mov ax, [sw]
        and ax, IE | ZE
        cmp ax, cx
        jne failed
        ret
; Whether the stack holds one register less than before the two loads: TOP is 7.
popped: fnstsw [sw]
        mov ax, [sw]
        shr ax, 11
        and ax, 7
        cmp ax, 7
        jne failed
        ret
failed: pop ax                  ; the return address
        jmp fail

eight:  dw 8
result: dw 0
sw:     dw 0
