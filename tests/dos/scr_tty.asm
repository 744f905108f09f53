org 100h
; INT 10h: set mode 3 (clears), teletype, cursor position, write character and attribute,
; read it back, scroll a window up and down, get mode, write a string. Exit code 0, or the number of the
; check that failed.
    mov ax, 0003h
    int 10h
    ; teletype "Hello" CR LF "World"
    mov si, hello
tty:
    lodsb
    or al, al
    jz placed
    mov ah, 0Eh
    int 10h
    jmp tty
placed:
    ; the cursor after "World": row 1 (0-based), column 5
    mov ah, 03h
    mov bh, 0
    int 10h
    cmp dx, 0105h
    mov al, 1
    jne fail
    ; 'Z' x 3 in 2Fh at row 3, column 10
    mov ah, 02h
    mov bh, 0
    mov dx, 030Ah
    int 10h
    mov ax, 095Ah
    mov bx, 002Fh
    mov cx, 3
    int 10h
    mov ah, 08h
    mov bh, 0
    int 10h
    cmp ax, 2F5Ah
    mov al, 2
    jne fail
    ; rows 10 to 12 numbered, then that window scrolled up by one (blank in 4Eh)
    mov dh, 10
number:
    mov ah, 02h
    mov bh, 0
    mov dl, 0
    int 10h
    mov al, dh
    add al, '0' - 10
    mov ah, 0Eh
    int 10h
    inc dh
    cmp dh, 13
    jne number
    mov ax, 0601h
    mov bh, 4Eh
    mov cx, 0A00h
    mov dx, 0C4Fh
    int 10h
    ; rows 20 and 21 'a' and 'b', then scrolled down by one (blank in 1Fh)
    mov ah, 02h
    mov bh, 0
    mov dx, 1400h
    int 10h
    mov ax, 0E61h
    int 10h
    mov ah, 02h
    mov dx, 1500h
    int 10h
    mov ax, 0E62h
    int 10h
    mov ax, 0701h
    mov bh, 1Fh
    mov cx, 1400h
    mov dx, 154Fh
    int 10h
    ; mode 3, 80 columns
    mov ah, 0Fh
    int 10h
    cmp ax, 5003h
    mov al, 3
    jne fail
    ; "AbC" with attributes of their own at row 16, column 4: the cursor stays
    mov ah, 03h
    mov bh, 0
    int 10h
    mov di, dx
    mov bp, pairs
    mov ax, 1302h
    mov bx, 0
    mov cx, 3
    mov dx, 1004h
    int 10h
    mov ah, 03h
    int 10h
    cmp dx, di
    mov al, 4
    jne fail
    ; "ing" in 3Eh at row 16, column 60: the cursor after it
    mov bp, ing
    mov ax, 1301h
    mov bx, 003Eh
    mov cx, 3
    mov dx, 103Ch
    int 10h
    mov ah, 03h
    mov bh, 0
    int 10h
    cmp dx, 103Fh
    mov al, 5
    jne fail
    ; the cursor at row 23, column 0 at the end
    mov ah, 02h
    mov bh, 0
    mov dx, 1700h
    int 10h
    mov ax, 4C00h
    int 21h
fail:
    mov ah, 4Ch
    int 21h
hello db "Hello", 13, 10, "World", 0
pairs db 'A', 1Fh, 'b', 2Eh, 'C', 4Fh
ing db "ing"
