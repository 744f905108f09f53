org 100h
; INT 16h: a look (01h) first, "none" when no key waits; then keys read (00h) and each
; printed as its AX in hex with a blank, up to Esc; then the shift state (02h) as "s" and
; AL in hex. With "c" in the command tail it takes INT 23h first (an IRET), so that Ctrl-C
; is a key for it.
    cmp byte [82h], 'c'
    jne look
    mov ax, 2523h
    mov dx, ignore
    int 21h
look:
    mov ah, 01h
    int 16h
    jnz read
    mov dx, none
    mov ah, 09h
    int 21h
read:
    mov ah, 00h
    int 16h
    push ax
    mov al, ah
    call hex
    pop ax
    push ax
    call hex
    mov dl, ' '
    mov ah, 02h
    int 21h
    pop ax
    cmp ax, 011Bh
    jne read
    mov dl, 's'
    mov ah, 02h
    int 21h
    mov ah, 02h
    int 16h
    call hex
    mov ax, 4C00h
    int 21h
; AL as two hex digits through 21h/02h
hex:
    push ax
    shr al, 4
    call digit
    pop ax
    and al, 0Fh
digit:
    add al, '0'
    cmp al, '9'
    jbe .out
    add al, 'A' - '9' - 1
.out:
    mov dl, al
    mov ah, 02h
    int 21h
    ret
ignore:
    iret
none db "none ", "$"
