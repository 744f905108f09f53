org 100h
; Writes 'A' into the first cell of row 2 in video memory, then computes for a long while
; without a call or port, then writes 'B' into the first cell of row 1 and ends: the 'A'
; must show meanwhile. (Shown only at the end, the 'B' would come first.)
    mov ax, 0B800h
    mov es, ax
    mov word [es:160], 1E41h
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
