org 100h
; The ticks around the machine's own waits, by the case in the command tail:
;   "c"  waits 10 s with 15h/86h, then exits with 0 (a Ctrl-C is to cut the wait short);
;   "m"  IRQ 0 masked at port 21h, INT 08h its own: waits 0.9 s; exits with the number of
;        ticks that came while masked, 255 when none came once unmasked, else 0;
;   "r"  INT 08h its own, channel 0 at divisor 16384: exits with the ticks of a 0.5 s wait;
;   "g"  INT 08h its own with IF clear: waits 1 s, gives INT 08h back and exits with what
;        0040:006Ch moved by meanwhile;
;   "k"  INT 1Ch its own: looks for a key by 16h/01h for ever.
        mov al, [82h]
        cmp al, 'c'
        je ten
        cmp al, 'k'
        je look
        mov ax, 3508h
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov ax, 40h
        mov es, ax
        cmp byte [82h], 'm'
        je masked
        cmp byte [82h], 'r'
        je rate
        jmp given

ten:    mov cx, 0098h           ; 10,000,000 us
        mov dx, 9680h
        mov ah, 86h
        int 15h
        mov al, 0
        jmp done

masked: mov al, 01h
        out 21h, al
        call take
        mov cx, 000Dh           ; 900,000 us
        mov dx, 0BBA0h
        call waitus
        call spin
        mov al, [n]
        cmp al, 0
        jne done
        mov al, 00h
        out 21h, al
        call spin
        mov al, 255
        cmp word [n], 0
        je done
        mov al, 0
        jmp done

rate:   mov al, 34h             ; channel 0, low then high byte, rate generator
        out 43h, al
        mov al, 00h
        out 40h, al
        mov al, 40h
        out 40h, al
        call take
        mov cx, 0007h           ; 500,000 us
        mov dx, 0A120h
        call waitus
        call spin
        mov al, [n]
        jmp done

given:  mov bx, [es:6Ch]
        cli
        call take
        mov cx, 000Fh           ; 1,000,000 us
        mov dx, 4240h
        call waitus
        push ds
        lds dx, [old]
        mov ax, 2508h
        int 21h
        pop ds
        mov ax, [es:6Ch]
        sub ax, bx
        jmp done

look:   mov ax, 251Ch
        mov dx, quiet
        int 21h
        sti
.again: mov ah, 01h
        int 16h
        jmp .again

done:   mov ah, 4Ch
        int 21h

; INT 08h its own, with interrupts on but in case "g", whose IF stays clear.
take:   mov ax, 2508h
        mov dx, tick
        int 21h
        cmp byte [82h], 'g'
        je .off
        sti
.off:   ret

; 15h/86h for CX:DX microseconds.
waitus: mov ah, 86h
        int 15h
        ret

; Computes without a call long enough for every tick that is due to be delivered.
spin:   mov cx, 0FFFFh
.l:     loop .l
        ret

tick:   push ax
        inc word [cs:n]
        mov al, 20h
        out 20h, al
        pop ax
        iret
quiet:  iret

n:      dw 0
old:    dd 0
