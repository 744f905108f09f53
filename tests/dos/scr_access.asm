org 100h
; Video memory through every width and string instruction: "MOVSW" copied in by rep movsw
; (row 1, 2Fh), "BYTE" written a byte at a time (row 2, 1Eh), "DW" as one doubleword (row 3,
; 4Fh), row 4 filled by rep stosb; then all of it read back by rep cmpsw, lodsw and rep
; movsb, a stack inside video memory, and a word across the end of the shown page. Exit code:
; 0, or the number of the check that failed.
        cld
        mov ax, 0B800h
        mov es, ax
        mov si, movsw_text
        xor di, di
        mov cx, 5
        rep movsw
        mov di, 160
        mov si, byte_text
.byte:  lodsb
        or al, al
        jz .dword
        mov [es:di], al
        mov byte [es:di + 1], 1Eh
        add di, 2
        jmp .byte
.dword: mov dword [es:320], 4F574F44h   ; 'D' 4Fh 'W' 4Fh
        mov di, 480
        mov cx, 160
        mov al, 71h                     ; 'q' in 71h, blue on white
        rep stosb
        ; rep cmpsw reads video memory back
        mov si, movsw_text
        xor di, di
        mov cx, 5
        repe cmpsw
        mov al, 1
        jne fail
        ; lodsw from video memory
        push ds
        mov ax, 0B800h
        mov ds, ax
        mov si, 160
        lodsw
        pop ds
        cmp ax, 1E42h                   ; 'B' in 1Eh
        mov al, 2
        jne fail
        cmp dword [es:320], 4F574F44h
        mov al, 3
        jne fail
        ; rep movsb out of video memory into the program
        push ds
        push es
        mov ax, ds
        mov bx, 0B800h
        mov ds, bx
        mov es, ax
        mov si, 480
        mov di, copy
        mov cx, 160
        rep movsb
        mov di, copy
        mov cx, 160
        mov al, 71h
        repe scasb
        pop es
        pop ds
        mov al, 4
        jne fail
        ; a stack inside video memory, beyond the cells shown
        mov bx, ss
        mov dx, sp
        mov ax, 0B800h
        mov ss, ax
        mov sp, 0F80h
        push word 1234h
        push word 5678h
        pop cx
        pop ax
        mov ss, bx
        mov sp, dx
        cmp cx, 5678h
        mov al, 5
        jne fail
        ; a word across the end of the shown page
        mov word [es:0FFFh], 0ABCDh
        cmp byte [es:0FFFh], 0CDh
        mov al, 6
        jne fail
        cmp byte [es:1000h], 0ABh
        mov al, 7
        jne fail
        cmp word [es:0FFFh], 0ABCDh
        mov al, 8
        jne fail
        xor al, al
fail:   mov ah, 4Ch
        int 21h

movsw_text: db 'M', 2Fh, 'O', 2Fh, 'V', 2Fh, 'S', 2Fh, 'W', 2Fh
byte_text:  db "BYTE", 0
copy:       times 160 db 0
