org 100h
%include "core.mac"
; Waits for Ctrl-C. "spin": a loop with no call at all. "own": its own INT 23h handler,
; which counts; the program calls 0Bh until the handler has run, then ends with code 23.
        cmp byte [82h], 'o'
        je own
        mov byte [ready], 1
        errout readymsg, 5
spin:   jmp spin
own:    mov ax, 2523h
        mov dx, handler
        int 21h
        errout readymsg, 5
idle:   mov ah, 0Bh
        int 21h
        cmp byte [seen], 0
        je idle
        mov ax, 4C17h
        int 21h
handler:
        mov byte [cs:seen], 1
        iret
seen:   db 0
ready:  db 0
readymsg: db "ready"
%include "core.inc"
