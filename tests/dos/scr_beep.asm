org 100h
; The speaker through the ports: timer 2 at divisor 1193 (1000.15 Hz) for 4 BIOS ticks,
; then divisor 2386 (500.08 Hz) for 4 ticks, then off, then 4 ticks of silence.
    mov bx, 1193
    call tone
    mov bx, 2386
    call tone
    in al, 61h
    and al, 0FCh
    out 61h, al
    call wait4
    mov ax, 4C00h
    int 21h
; the tone of divisor BX for four ticks
tone:
    mov al, 0B6h
    out 43h, al
    mov al, bl
    out 42h, al
    mov al, bh
    out 42h, al
    in al, 61h
    or al, 3
    out 61h, al
; four ticks of the BIOS clock (INT 1Ah)
wait4:
    mov ah, 0
    int 1Ah
    mov si, dx
.again:
    mov ah, 0
    int 1Ah
    sub dx, si
    cmp dx, 4
    jb .again
    ret
