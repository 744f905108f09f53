org 100h
; Midnight: the count set by 1Ah/01h to its last tick of the day (1800AFh) goes to 0 at the
; next tick, with the flag at 0470h set, which 1Ah/00h gives in AL once and clears. First as
; the machine counts while the BIOS owns the tick, then with INT 1Ch its own, the BIOS's
; INT 08h code counting (its wait, without a call, in code the engine translated before the
; program took the vector). Exits with 0, or 1/2 when the count did not wrap to 0 (machine /
; BIOS code), 3/4 when 1Ah/00h did not give the flag once.
        mov ax, 40h
        mov es, ax
        mov bp, 1
        call midnight
        jc done
        mov ax, 251Ch
        mov dx, tick
        int 21h
        mov bp, 2
        call midnight
        pushf
        push ds
        mov dx, 0F000h
        mov ds, dx
        mov ax, 251Ch
        mov dx, 1Ch * 8
        int 21h
        pop ds
        popf
        jc done
        mov bp, 0
done:   mov ax, bp
        mov ah, 4Ch
        int 21h

; Sets the last tick, waits for the next, checks the count and the flag: CF and BP the
; failure's number when one failed.
midnight:
        mov ah, 1
        mov cx, 18h
        mov dx, 0AFh
        int 1Ah
.wait:  cmp word [es:6Ch], 0AFh
        je .wait
        cmp word [es:6Eh], 0
        jne .bad
        cmp word [es:6Ch], 1
        ja .bad
        add bp, 2
        mov ah, 0
        int 1Ah
        test al, al
        jz .bad
        mov ah, 0
        int 1Ah
        test al, al
        jnz .bad
        clc
        ret
.bad:   stc
        ret
tick:   iret
