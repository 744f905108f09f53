org 100h
; Writes 'A' into the first cell of row 2 in video memory (of row 50 after 1112h's 8x8 font,
; with a command tail), then computes for a long while without a call or port, then writes
; 'B' into the first cell of row 1 and ends: the 'A' must show meanwhile. (Shown only at the
; end, the 'B' would come first.)
    mov di, 160
    cmp byte [80h], 0
    je write
    mov ax, 1112h
    xor bx, bx
    int 10h
    mov di, 49 * 160
write:
    mov ax, 0B800h
    mov es, ax
    mov word [es:di], 1E41h
    mov dx, 1000
outer:
    mov cx, 0
inner:
    add ax, cx
    loop inner
    dec dx
    jnz outer
    mov word [es:0], 1E42h
    mov ax, 4C00h
    int 21h
