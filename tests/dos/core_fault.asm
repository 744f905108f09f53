org 100h
; Ends badly as its tail says: "d" a division by zero,
; "i" an invalid opcode, "j" a jump outside memory, "w" writing over the whole of memory,
; "b" an unserved interrupt (INT 60h), "h" a HLT with interrupts off; "s" a HLT with them
; on, after which it ends well; "e" a division by zero with its own INT 0 handler, which
; ends the program with code 40.
        mov al, [82h]
        cmp al, 'd'
        je divide
        cmp al, 'i'
        je invalid
        cmp al, 'j'
        je jump
        cmp al, 'w'
        je wipe
        cmp al, 'h'
        je halt
        cmp al, 's'
        je pause
        cmp al, 'e'
        je owndiv
        int 60h
        jmp finish
divide: xor cx, cx
        mov ax, 1
        div cx
        jmp finish
invalid:
        ud2
        jmp finish
jump:   jmp 0B000h:0
halt:   cli
        hlt
        jmp finish
owndiv: mov ax, 2500h
        mov dx, divided
        int 21h
        jmp divide
divided:
        mov ax, 4C28h
        int 21h
pause:  sti
        hlt
        jmp finish
wipe:   cld
        mov ax, 0CCCCh
        xor bx, bx
        mov dx, 10h             ; 16 banks of 64 KiB
.bank:  mov es, bx
        xor di, di
        mov cx, 8000h
        rep stosw
        add bx, 1000h
        dec dx
        jnz .bank
        int 21h
finish: mov ax, 4C00h
        int 21h
