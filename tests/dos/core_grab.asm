org 100h
; A child that takes what it can before it ends as its tail says ("u" an unserved DOS call,
; "d" a division by zero, anything else 4Ch): a block of 100h paragraphs and the vectors
; 22h, 23h and 24h, pointed into its own memory.
        mov sp, 0FFFEh
        mov ah, 4Ah
        mov bx, 1000h
        int 21h
        mov ah, 48h
        mov bx, 100h
        int 21h
        mov dx, handler
        mov ax, 2522h
        int 21h
        mov ax, 2523h
        int 21h
        mov ax, 2524h
        int 21h
        mov al, [82h]
        cmp al, 'u'
        je unserved
        cmp al, 'd'
        je divide
        mov ax, 4C00h
        int 21h
unserved:
        mov ax, 5F02h
        int 21h
divide: xor cx, cx
        div cx
        mov ax, 4C00h
        int 21h
handler:
        iret
