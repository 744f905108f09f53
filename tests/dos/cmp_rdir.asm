; Console output into a file: handle 1 moved onto OUT.TXT (3Ch, then 46h), then 09h, 02h,
; 06h and 40h write through it; handle 1 back on the console, the file is shown. Then the
; COM's memory: whether its block reaches PSP:02h and holds all free memory (4Ah with
; FFFFh gives no more than it has).
%include "cmp.inc"
        org 100h
        mov ah, 45h             ; keep the console's handle 1
        mov bx, 1
        int 21h
        mov [saved], ax
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        mov bx, ax
        mov ah, 46h
        mov cx, 1
        int 21h
        mov ah, 3Eh
        int 21h
        mov ah, 09h
        mov dx, text
        int 21h
        mov ah, 02h
        mov dl, '!'
        int 21h
        mov ah, 06h
        mov dl, '?'
        int 21h
        say "+40h"
        mov ah, 46h             ; handle 1 back on the console
        mov bx, [saved]
        mov cx, 1
        int 21h
        say "file: ["
        mov ax, 3D00h
        mov dx, name
        int 21h
        mov bx, ax
        mov ah, 3Fh
        mov cx, 64
        mov dx, buffer
        int 21h
        mov cx, ax
        mov dx, buffer
        call write
        say "]", 13, 10
        ; The block's end is PSP:02h, and nothing is free beyond it.
        say "block to PSP:02h "
        mov ax, cs
        dec ax
        mov es, ax
        mov ax, cs
        add ax, [es:3]
        cmp ax, [2]
        call yesno
        say "all free memory "
        push cs
        pop es
        mov ah, 4Ah
        mov bx, 0FFFFh
        int 21h
        mov ax, cs
        dec ax
        mov es, ax
        cmp bx, [es:3]
        call yesno
        mov ax, 4C00h
        int 21h

; yesno: "yes" when ZF is set, else "no"; then CR LF.
yesno:  jne .no
        say "yes", 13, 10
        ret
.no:    say "no", 13, 10
        ret

name:   db "OUT.TXT", 0
text:   db "via 09h$"
saved:  dw 0
buffer: times 64 db 0

%include "cmplib.inc"
