org 100h
; Takes INT 23h (a handler that returns), says "ready" and then loops for ever without a
; call: as an unpacker, a tool that would keep Ctrl-C from ending it.
        mov ax, 2523h
        mov dx, handler
        int 21h
        mov dx, ready
        mov ah, 09h
        int 21h
spin:   jmp spin
handler:
        iret
ready:  db "ready$"
