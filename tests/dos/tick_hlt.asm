org 100h
; HLT waits for the next tick: five of them move the BIOS's count by five (one either way as
; the first may come at once), and with INT 1Ch its own, each runs its handler once. Exits
; with 0, 1 when the count moved otherwise, 2 when its handler ran other than five times.
        mov ax, 40h
        mov es, ax
        sti
        hlt                     ; from the edge of a tick on
        mov bx, [es:6Ch]
        mov cx, 5
.bios:  hlt
        loop .bios
        mov ax, [es:6Ch]
        sub ax, bx
        mov dl, 1
        cmp ax, 4
        jb done
        cmp ax, 6
        ja done
        mov ax, 251Ch
        mov dx, tick
        int 21h
        hlt
        mov word [n], 0
        mov cx, 5
.own:   hlt
        loop .own
        mov dl, 2
        cmp word [n], 5
        jne done
        mov dl, 0
done:   push dx
        push ds
        mov dx, 0F000h
        mov ds, dx
        mov ax, 251Ch
        mov dx, 1Ch * 8
        int 21h
        pop ds
        pop ax
        mov ah, 4Ch
        int 21h
tick:   inc word [cs:n]
        iret
n:      dw 0
