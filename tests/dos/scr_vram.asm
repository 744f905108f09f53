org 100h
; Video memory straight: reads what is on the screen at its start, writes cells that must
; show on the terminal, waits for the end and the start of a vertical retrace (3DAh bit 3)
; as programs do before they draw. Exit code: 0, or 1 when the first cell did not hold what
; the screen showed (a blank in 07h), 2 when a cell written did not read back, 3 when a port
; without a device did not read FFh.
    mov ax, 0B800h
    mov es, ax
    cmp word [es:0], 0720h
    jne bad1
    ; "VRAM" at row 1, column 1, yellow on blue
    mov si, text
    xor di, di
    mov ah, 1Eh
next:
    lodsb
    or al, al
    jz row5
    stosw
    jmp next
row5:
    ; row 5 all 'X', white on red
    mov di, 4 * 160
    mov cx, 80
    mov ax, 4F58h
    rep stosw
    ; the last cell of the screen, blinking green on black
    mov word [es:24 * 160 + 79 * 2], 8A2Ah
    cmp word [es:4 * 160 + 79 * 2], 4F58h
    jne bad2
    mov dx, 3DAh
inretrace:
    in al, dx
    test al, 8
    jnz inretrace
outofit:
    in al, dx
    test al, 8
    jz outofit
    mov dx, 300h
    in al, dx
    cmp al, 0FFh
    jne bad3
    mov ax, 4C00h
    int 21h
bad3:
    mov ax, 4C03h
    int 21h
bad1:
    mov ax, 4C01h
    int 21h
bad2:
    mov ax, 4C02h
    int 21h
text db "VRAM", 0
