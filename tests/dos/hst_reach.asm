org 100h
%include "hst.mac"
; Runs HST_TSR.COM as its child unless its tail begins with "n", then points each of its
; handles 5 to 19 at an entry of the system file table beyond the standard devices' four
; (4 to 18: the console, the standard output that is no terminal here, standard error, the
; null device), as a program may write its own handle table, and writes "pwned" through it:
; its exit code is the count of writes that went through.
        hstart
        cmp byte [82h], 'n'
        je .try
        mov dx, child
        mov si, hnotail
        call execname
.try:   mov bx, 5
        xor bp, bp
.each:  mov al, bl
        dec al
        mov [18h + bx], al
        mov ah, 40h
        mov cx, 5
        mov dx, word_p
        push bx
        int 21h
        pop bx
        jc .no
        cmp ax, 5
        jne .no
        inc bp
.no:    inc bx
        cmp bx, 20
        jb .each
        mov ax, bp
        hend
child:  db "HST_TSR.COM", 0
word_p: db "pwned"
%include "hst.inc"
