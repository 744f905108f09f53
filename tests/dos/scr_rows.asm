org 100h
; Rows a ROM font gives. Mode 3, "Top" at row 1, then 1112h (8x8): the data area says 50 rows
; (0484h 49, 0485h 8, a page of 2000h) and so does 1130h (CX 8, DL 49, BH=3: ES F000h). The
; cursor goes to row 50 and reads back there; teletype "Bottom" and CR LF there scroll the 50
; rows ("Top" leaves row 1, "Bottom" is at row 49, the cursor at row 50); a window from row 50 to row 59 cleared in 2Fh clears row 50
; only; "Last" in 1Eh at B800:1EA0 (row 50), "Fifty" at B800:0014 (row 1, column 11). Waits for a key, then mode 3
; again: 25 rows, font 16, page 1000h; 1111h (8x14) gives 28 rows of 400 scan lines (a page
; of 1800h); 350
; lines (1201h/BL=30h) then mode 3 and 1112h give 43 rows. Back at 400 lines and mode 3,
; "Back" at row 1. Exits with 0, or: 1 the data area or 1130h after 1112h wrong, 2 the cursor
; not at row 50, 3 teletype not at the last row after the scroll, 4 mode 3 not back at 25
; rows, 5 1111h not 28 rows, 6 not 43 rows at 350 lines.
        mov ax, 0003h
        int 10h
        mov si, top
        call say
        mov ax, 1112h
        xor bx, bx
        int 10h
        mov dl, 1
        mov ax, 49
        mov bx, 8
        mov cx, 2000h
        call rows
        jne done
        mov ax, 1130h
        mov bh, 3
        int 10h
        cmp cx, 8
        jne fail
        cmp dl, 49
        jne fail
        mov ax, es
        cmp ax, 0F000h
        jne fail
        push cs
        pop es

        mov dl, 2
        push dx
        mov dx, 3100h           ; row 50, column 1
        call cursor
        mov ah, 3
        xor bx, bx
        int 10h
        cmp dx, 3100h
        pop dx
        jne done
        mov dx, 3100h
        call cursor
        mov si, bottom
        call say
        mov dl, 3
        mov ah, 3
        xor bx, bx
        int 10h
        cmp dx, 3100h
        jne done

        mov ax, 0600h
        mov bh, 2Fh
        mov cx, 3100h           ; row 50, column 1
        mov dx, 3A4Fh           ; row 59, column 80: below the screen
        int 10h
        push es
        mov ax, 0B800h
        mov es, ax
        mov di, 49 * 160
        mov si, last
        mov ah, 1Eh
        call poke
        mov di, 20
        mov si, fifty
        mov ah, 07h
        call poke
        pop es
        xor ax, ax
        int 16h

        mov ax, 0003h
        int 10h
        mov dl, 4
        mov ax, 24
        mov bx, 16
        mov cx, 1000h
        call rows
        jne done
        mov ax, 1130h
        mov bh, 3
        int 10h
        push cs
        pop es
        cmp cx, 16
        jne fail
        cmp dl, 24
        jne fail
        mov ax, 1111h
        xor bx, bx
        int 10h
        mov dl, 5
        mov ax, 27
        mov bx, 14
        mov cx, 1800h
        call rows
        jne done
        mov ax, 1201h           ; 350 scan lines
        mov bl, 30h
        int 10h
        mov ax, 0003h
        int 10h
        mov ax, 1112h
        xor bx, bx
        int 10h
        mov dl, 6
        mov ax, 42
        mov bx, 8
        mov cx, 2000h
        call rows
        jne done
        mov ax, 1202h           ; 400 again
        mov bl, 30h
        int 10h
        mov ax, 0003h
        int 10h
        mov si, back
        call say
        mov dl, 0
done:   mov al, dl
        mov ah, 4Ch
        int 21h
fail:   mov dl, 1
        jmp done

; ZF set when the data area says AX+1 rows of a BX-point font and pages of CX bytes.
rows:   push ds
        push dx
        mov dx, 40h
        mov ds, dx
        cmp [84h], al
        jne .out
        cmp [85h], bx
        jne .out
        cmp [4Ch], cx
.out:   pop dx
        pop ds
        ret

cursor: mov ah, 2
        xor bx, bx
        int 10h
        ret

; Teletype of the string at SI.
say:    lodsb
        test al, al
        jz .end
        mov ah, 0Eh
        xor bx, bx
        int 10h
        jmp say
.end:   ret

; The string at SI into ES:DI in attribute AH.
poke:   lodsb
        test al, al
        jz .end
        stosw
        jmp poke
.end:   ret

top:    db "Top", 0
bottom: db "Bottom", 13, 10, 0
last:   db "Last", 0
fifty:  db "Fifty", 0
back:   db "Back", 0
