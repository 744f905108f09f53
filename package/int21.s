; int dos_call(struct regs *r): INT 21h with r's AX, BX, CX and DX, which get the results
; back; AX is -1 when DOS sets the carry flag, else 0. An "int 21h" of its own: the library's
; int86 jumps through the interrupt vector instead.
; bcc's calling convention: the argument at [bp+4], SI, DI and BP kept, the result in AX.
export _dos_call
_dos_call:
    push bp
    mov bp,sp
    push si
    push di
    mov si,[bp+4]
    mov ax,[si]
    mov bx,[si+2]
    mov cx,[si+4]
    mov dx,[si+6]
    push si
    int 0x21
    pop si
    mov [si],ax
    mov [si+2],bx
    mov [si+4],cx
    mov [si+6],dx
    sbb ax,ax
    pop di
    pop si
    pop bp
    ret
