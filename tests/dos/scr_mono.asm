org 100h
; Mode 7, monochrome 80 x 25 at B000h: the data area and 10h/0Fh say so, "Mono" written into
; its video memory shows, and 10h/08h reads it back at the cursor; then it computes for a
; while without a call, and "Late" written meanwhile shows too. Exits with 0, or 1 when the
; data area or 0Fh do not say mode 7, 2 when 08h does not read "M".
        mov ax, 0007h
        int 10h
        mov ah, 0Fh
        int 10h
        mov dl, 1
        cmp ax, 5007h
        jne done
        mov ax, 40h
        mov es, ax
        cmp byte [es:49h], 7
        jne done
        cmp word [es:63h], 3B4h
        jne done
        mov ax, 0B000h
        mov es, ax
        mov si, mono
        xor di, di
        mov cx, 4
.put:   lodsb
        mov ah, 07h
        stosw
        loop .put
        mov ah, 2
        xor bx, bx
        xor dx, dx
        int 10h
        mov ah, 8
        int 10h
        mov dl, 2
        cmp al, 'M'
        jne done
        mov word [es:160], 0F4Ch ; "L" bright, at row 2
        mov word [es:162], 0F61h
        mov word [es:164], 0F74h
        mov word [es:166], 0F65h
        mov cx, 0
.busy:  push cx
        mov cx, 200
.inner: loop .inner
        pop cx
        loop .busy
        mov dl, 0
done:   mov al, dl
        mov ah, 4Ch
        int 21h
mono:   db "Mono"
