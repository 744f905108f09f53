org 100h
; The speaker gate's two bits: timer 2 at divisor 1193 with only bit 0 of 61h set for four
; BIOS ticks, then only bit 1 for four, then both for four (the one tone), then neither for
; four.
    mov al, 0B6h
    out 43h, al
    mov ax, 1193
    out 42h, al
    mov al, ah
    out 42h, al
    mov si, gates
.next:
    lodsb
    cmp al, 0FFh
    je .done
    mov bl, al
    in al, 61h
    and al, 0FCh
    or al, bl
    out 61h, al
    call wait4
    jmp .next
.done:
    mov ax, 4C00h
    int 21h
; four ticks of the BIOS clock (INT 1Ah)
wait4:
    mov ah, 0
    int 1Ah
    mov di, dx
.again:
    mov ah, 0
    int 1Ah
    sub dx, di
    cmp dx, 4
    jb .again
    ret
gates: db 1, 2, 3, 0, 0FFh
