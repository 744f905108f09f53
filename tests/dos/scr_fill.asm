org 100h
; Rewrites video memory 4000 times in a loop, each time with the next letter: 2000 writes a
; time, over the whole of it, or with "1" in the command tail all into its first cell. Then
; waits for retrace once (3DAh) and ends.
    mov bp, 2
    cmp byte [82h], '1'
    jne .all
    mov bp, 0
.all:
    mov ax, 0B800h
    mov es, ax
    mov bx, 4000
    mov al, 'A'
    mov ah, 1Eh
frame:
    xor di, di
    mov cx, 2000
.cell:
    mov [es:di], ax
    add di, bp
    loop .cell
    inc al
    cmp al, 'Z' + 1
    jne .same
    mov al, 'A'
.same:
    dec bx
    jnz frame
    mov dx, 3DAh
.retrace:
    in al, dx
    test al, 8
    jz .retrace
    mov ax, 4C00h
    int 21h
