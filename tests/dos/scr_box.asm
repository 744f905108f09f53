org 100h
; A box of CP866 double lines with a single-line one inside and a shaded bar, drawn in video
; memory at rows 3 to 7, columns 5 to 16, in 1Fh; then the cursor below it.
    mov ax, 0B800h
    mov es, ax
    mov si, box
    mov di, 2 * 160 + 4 * 2
    mov ah, 1Fh
rows:
    mov cx, 12
cells:
    lodsb
    stosw
    loop cells
    add di, 160 - 24
    cmp si, box + 5 * 12
    jne rows
    mov ah, 02h
    mov bh, 0
    mov dx, 0800h
    int 10h
    mov ax, 4C00h
    int 21h
box db 0C9h, 0CDh, 0CDh, 0CDh, 0CDh, 0CDh, 0CDh, 0CDh, 0CDh, 0CDh, 0CDh, 0BBh
    db 0BAh, 0DAh, 0C4h, 0C4h, 0C2h, 0C4h, 0C4h, 0BFh, 20h, 20h, 20h, 0BAh
    db 0BAh, 0C0h, 0C4h, 0C4h, 0C1h, 0C4h, 0C4h, 0D9h, 20h, 20h, 20h, 0BAh
    db 0BAh, 0B0h, 0B1h, 0B2h, 0DBh, 0DCh, 0DFh, 0DDh, 0DEh, 0FEh, 20h, 0BAh
    db 0C8h, 0CDh, 0CDh, 0CDh, 0CDh, 0CDh, 0CDh, 0CDh, 0CDh, 0CDh, 0CDh, 0BCh
