org 100h
%include "core.mac"
; Runs GRAB.COM with its own command tail, and writes on standard error what 4Dh gives,
; then "mem" if the largest free block is not what it was before, and "vec" if one of the
; vectors 22h-24h is not; "ok" after.
        mov sp, stack_top
        mov ah, 4Ah
        mov bx, 100h
        int 21h
        call state
        mov [params + 4], cs
        mov word [params + 2], 80h
        mov [params + 8], cs
        mov [params + 12], cs
        push cs
        pop es
        mov bx, params
        mov dx, name
        mov ax, 4B00h
        int 21h
        mov ah, 4Dh
        int 21h
        call hex16
        call state
        mov ax, [was]
        cmp ax, [now]
        je .vecs
        errout memmsg, 4
.vecs:  mov si, was + 2
        mov di, now + 2
        mov cx, 6
        repe cmpsw
        je .end
        errout vecmsg, 4
.end:   errout okmsg, 2
        mov ax, 4C00h
        int 21h

; state: the largest free block, then the vectors 22h-24h, into now (and the first time was).
state:  push cs
        pop es
        mov ah, 48h
        mov bx, 0FFFFh
        int 21h
        mov [now], bx
        mov di, now + 2
        mov al, 22h
.vec:   push ax
        push di
        mov ah, 35h
        int 21h
        pop di
        mov [di], bx
        mov [di + 2], es
        add di, 4
        pop ax
        inc al
        cmp al, 25h
        jb .vec
        push cs
        pop es
        cmp byte [taken], 0
        jne .done
        mov byte [taken], 1
        mov si, now
        mov di, was
        mov cx, 7
        rep movsw
.done:  ret

memmsg: db "mem "
vecmsg: db "vec "
okmsg:  db "ok"
name:   db "GRAB.COM", 0
params: dw 0, 0, 0, 5Ch, 0, 6Ch, 0
taken:  db 0
was:    times 7 dw 0
now:    times 7 dw 0
%include "core.inc"
        times 256 db 0
stack_top:
