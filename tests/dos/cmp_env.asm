; The environment block at the segment in PSP:2Ch: the value of CMPVAR, the count word after
; the strings and the program's own path after it.
%include "cmp.inc"
        org 100h
        mov ds, [2Ch]
        xor si, si
.var:   cmp byte [si], 0
        je .end
        cmp word [si], 'CM'
        jne .next
        cmp word [si + 2], 'PV'
        jne .next
        cmp word [si + 4], 'AR'
        jne .next
        cmp byte [si + 6], '='
        jne .next
        say "CMPVAR ["
        call str
        say "]", 13, 10
.next:  lodsb
        test al, al
        jnz .next
        jmp .var
.end:   inc si
        say "count "
        lodsw
        call putdec
        say 13, 10, "path ["
        call str
        say "]", 13, 10
        mov ax, 4C00h
        int 21h

; str: the string at DS:SI up to its NUL.
str:    mov dx, si
        xor cx, cx
.len:   mov bx, si
        add bx, cx
        cmp byte [bx], 0
        je .out
        inc cx
        jmp .len
.out:   call write
        ret

%include "cmplib.inc"
