org 100h
; Computes for a while, then writes 'A' into the first cell of row 2 in video memory and
; computes the same way again, in code the engine has already translated, without a call or
; port; then writes 'B' into the first cell of row 1 and ends: the 'A' must show meanwhile.
    mov ax, 0B800h
    mov es, ax
    mov dx, 2
again:
    mov bx, 400
outer:
    mov cx, 0
inner:
    add ax, cx
    loop inner
    dec bx
    jnz outer
    dec dx
    jz done
    mov word [es:160], 1E41h
    jmp again
done:
    mov word [es:0], 1E42h
    mov ax, 4C00h
    int 21h
