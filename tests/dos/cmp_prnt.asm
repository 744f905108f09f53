; The parent a program started at the shell finds through PSP:16h, one question a run, by the
; first letter of the tail: "p" whether it is another program's PSP (not 0, not its own), "i"
; whether that PSP starts with INT 20h, "s" whether its own parent is itself, as the shell's
; is, "h" how many of the handles 0-4 in its table (PSP:34h, PSP:32h long) are open.
%include "cmp.inc"
        org 100h
        mov si, 81h
.skip:  lodsb
        cmp al, ' '
        je .skip
        mov dl, al
        mov es, [16h]
        mov bx, es
        cmp dl, 'p'
        je .other
        cmp dl, 'i'
        je .int20
        cmp dl, 's'
        je .self
        cmp dl, 'h'
        je .handles
        say "no question", 13, 10
        jmp .end
.other: say "parent "
        test bx, bx
        jz .no
        mov ax, cs
        cmp bx, ax
        je .no
        jmp .yes
.int20: say "parent's offset 0 "
        mov ax, [es:0]
        xchg al, ah
        call puthex
        say 13, 10
        jmp .end
.self:  say "parent's parent is itself "
        cmp [es:16h], bx
        jne .no
        jmp .yes
.handles:
        say "parent's handles open "
        mov cx, [es:32h]
        cmp cx, 5
        jbe .count
        mov cx, 5
.count: les di, [es:34h]
        xor ax, ax
.next:  jcxz .shown
        cmp byte [es:di], 0FFh
        je .closed
        inc ax
.closed:
        inc di
        dec cx
        jmp .next
.shown: call putdec
        say 13, 10
        jmp .end
.yes:   say "yes", 13, 10
        jmp .end
.no:    say "no", 13, 10
.end:   mov ax, 4C00h
        int 21h

%include "cmplib.inc"
