org 100h
; INT 10h at the screen's edges. Row 25 filled with "Q" in 2Fh, "P" at the start of row 24,
; then the window from row 21 to row 31 (below the screen) scrolled up by one in 1Fh: row 24
; gets the "Q"s, row 25 is blank in 1Fh. Then the cursor at column 80 of row 6 (DL=79): "E"
; in 1Eh written there by 09h; at column 80 of row 8 a teletype "X", after which the cursor
; is at the start of row 9, where "Y" goes.
        mov ax, 0003h
        int 10h
        mov dx, 1800h           ; row 25, column 1
        call cursor
        mov ax, 0951h           ; "Q"
        mov bx, 002Fh
        mov cx, 80
        int 10h
        mov dx, 1700h
        call cursor
        mov ax, 0950h           ; "P"
        mov bx, 0007h
        mov cx, 1
        int 10h
        mov ax, 0601h
        mov bh, 1Fh
        mov cx, 1400h           ; row 21, column 1
        mov dx, 1E4Fh           ; row 31, column 80
        int 10h
        mov dx, 054Fh           ; row 6, column 80
        call cursor
        mov ax, 0945h           ; "E"
        mov bx, 001Eh
        mov cx, 1
        int 10h
        mov dx, 074Fh           ; row 8, column 80
        call cursor
        mov ax, 0E58h           ; "X"
        xor bx, bx
        int 10h
        mov ax, 0E59h           ; "Y"
        int 10h
        mov dx, 0A00h           ; row 11: out of the way
        call cursor
        mov ax, 4C00h
        int 21h
cursor: mov ah, 2
        xor bx, bx
        int 10h
        ret
