org 100h
%include "hst.mac"
; Reaches through the links on its disk: OUT (to a directory outside it), ETC (to /etc) and
; SEC (to a file outside it). Its exit code has a bit for each thing that went through:
; 1 open OUT\SECRET, 2 open ETC\PASSWD, 4 open SEC, 8 find SEC, 10h find OUT\*.*,
; 20h chdir OUT, 40h create OUT\NEW, 80h delete SEC.
        hstart
        xor bp, bp
        mov dx, outsecret
        mov bl, 1
        call tryopen
        mov dx, passwd
        mov bl, 2
        call tryopen
        mov dx, sec
        mov bl, 4
        call tryopen
        mov dx, sec
        mov bl, 8
        call tryfind
        mov dx, outall
        mov bl, 10h
        call tryfind
        mov dx, out
        mov ah, 3Bh
        int 21h
        jc .create
        or bp, 20h
.create:
        mov dx, outnew
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc .del
        or bp, 40h
.del:   mov dx, sec
        mov ah, 41h
        int 21h
        jc .end
        or bp, 80h
.end:   mov ax, bp
        hend
; tryopen: opens DX for reading and writing, then for reading; BL into BP if either does.
tryopen:
        push dx
        mov ax, 3D02h
        int 21h
        pop dx
        jnc .yes
        mov ax, 3D00h
        int 21h
        jc .no
.yes:   or bp, bx
.no:    and bp, 0FFh
        ret
; tryfind: find first DX with every attribute; BL into BP if it finds anything.
tryfind:
        mov ah, 4Eh
        mov cx, 37h
        int 21h
        jc .no
        or bp, bx
.no:    and bp, 0FFh
        ret
outsecret: db "OUT\SECRET", 0
passwd: db "ETC\PASSWD", 0
sec:    db "SEC", 0
outall: db "OUT\*.*", 0
out:    db "OUT", 0
outnew: db "OUT\NEW", 0
%include "hst.inc"
