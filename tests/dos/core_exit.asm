org 100h
; Ends as its tail says: "c N" 4Ch with code N, "z" 00h, "t" INT 20h, "k" INT 27h,
; "r N" 31h (resident) with code N.
        mov si, 82h
        mov dl, [si]
        inc si
        cmp dl, 'z'
        je byzero
        cmp dl, 't'
        je byint20
        cmp dl, 'k'
        je byint27
        push dx
        call number
        pop dx
        cmp dl, 'r'
        je resident
        mov ah, 4Ch
        int 21h
byzero: mov ah, 0
        int 21h
byint20:
        int 20h
byint27:
        mov dx, 200h
        int 27h
resident:
        mov ah, 31h
        mov dx, 20h
        int 21h
%include "core.inc"
