org 100h
; Waits for the BIOS's tick count at 0040:006Ch to change three times, calling nothing
; meanwhile, as a runtime calibrating its delay does; then latches the timer's channel 0,
; which has just started its count again from 65536 down: exits with 0, or 1 when it reads
; less than 65536 - 35796 (30 ms of the timer's 1193181 Hz: the tick may be counted that late
; on a machine with every core busy).
        mov ax, 40h
        mov es, ax
        mov cx, 3
next:   mov bx, [es:6Ch]
same:   cmp bx, [es:6Ch]
        je same
        loop next
        mov al, 0               ; latch channel 0
        out 43h, al
        in al, 40h
        mov ah, al
        in al, 40h
        xchg al, ah
        cmp ax, 65536 - 35796
        mov al, 1
        jb .late
        mov al, 0
.late:  mov ah, 4Ch
        int 21h
