; Shows what DOS handed over at the start: the command tail at 80h (its length byte, its text
; and the CR after it) and the two FCBs at 5Ch and 6Ch (drive byte and 11-byte name).
%include "cmp.inc"
        org 100h
        say "tail "
        xor ax, ax
        mov al, [80h]
        call putdec
        say " ["
        xor cx, cx
        mov cl, [80h]
        mov dx, 81h
        call write
        say "]"
        mov bx, 81h
        add bl, [80h]
        cmp byte [bx], 13
        jne .fcbs
        say " cr"
.fcbs:  say 13, 10, "fcb1 "
        mov si, 5Ch
        call fcb
        say "fcb2 "
        mov si, 6Ch
        call fcb
        mov ax, 4C00h
        int 21h

; fcb: the FCB at SI, as "drive [name]".
fcb:    xor ax, ax
        mov al, [si]
        call putdec
        say " ["
        lea dx, [si + 1]
        mov cx, 11
        call write
        say "]", 13, 10
        ret

%include "cmplib.inc"
