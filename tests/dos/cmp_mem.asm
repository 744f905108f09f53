; Memory calls and their errors: resize (4Ah) of the program's own block, allocate (48h) and
; free (49h). Printed are the results and how the largest free block changes, never
; addresses or sizes that depend on how much memory DOS itself takes.
%include "cmp.inc"
        org 100h
        mov sp, 0FFFEh
        say "shrink"
        mov bx, 1000h
        mov ah, 4Ah
        int 21h
        call result
        call largest
        mov [first], bx
        say "alloc 100h"
        mov bx, 100h
        mov ah, 48h
        int 21h
        call result
        mov [block], ax
        call largest
        mov ax, [first]
        sub ax, bx
        say "largest less by "
        call puthex
        say 13, 10
        say "free"
        mov es, [block]
        mov ah, 49h
        int 21h
        call result
        call largest
        cmp bx, [first]
        jne .bad
        say "largest back", 13, 10
.bad:   say "free no block"
        mov ax, [block]
        inc ax
        mov es, ax
        mov ah, 49h
        int 21h
        call result
        say "grow to all"
        mov ax, cs
        mov es, ax
        mov bx, 0FFFFh
        mov ah, 4Ah
        int 21h
        call result
        sub bx, 1000h
        sub bx, [first]
        say "grows by largest + "
        mov ax, bx
        call puthex
        say 13, 10
        mov ax, 4C00h
        int 21h

; largest: asks for FFFFh paragraphs; prints the result and leaves the largest free block's
; size in BX.
largest: say "alloc FFFFh"
        mov bx, 0FFFFh
        mov ah, 48h
        int 21h
        call result
        ret

first:  dw 0
block:  dw 0

%include "cmplib.inc"
