; Directories made, entered, read back, left and removed; the current disk changed. Reports
; the current directory inside the new one and the disk it changed to on standard error.
org 100h
%include "files.inc"

    step 1                      ; make NEWDIR
    mov dx, newdir
    mov ah, 39h
    int 21h
    ok

    step 2                      ; enter it
    mov dx, newdir
    mov ah, 3Bh
    int 21h
    ok

    step 3                      ; where are we
    xor dl, dl
    mov si, cwd
    mov ah, 47h
    int 21h
    ok
    say cwd
    say crlf

    step 4                      ; a file inside
    mov dx, inside
    xor cx, cx
    mov ah, 3Ch
    int 21h
    ok
    mov bx, ax
    mov ah, 3Eh
    int 21h
    ok

    step 5                      ; back up
    mov dx, up
    mov ah, 3Bh
    int 21h
    ok

    step 6                      ; not empty: access denied
    mov dx, newdir
    mov ah, 3Ah
    int 21h
    fails 5

    step 7                      ; empty it and remove it
    mov dx, insidepath
    mov ah, 41h
    int 21h
    ok
    mov dx, newdir
    mov ah, 3Ah
    int 21h
    ok

    step 8                      ; above the root: path not found
    mov dx, aboveroot
    mov ah, 3Bh
    int 21h
    fails 3

    step 9                      ; disk D
    mov dl, 3
    mov ah, 0Eh
    int 21h
    mov ah, 19h
    int 21h
    cmp al, 3
    jne fail
    add al, 'A'
    mov [disk], al
    say disk
    say crlf

    mov ax, 4C00h
    int 21h

helpers
newdir: db "NEWDIR", 0
inside: db "INSIDE.TXT", 0
insidepath: db "NEWDIR\INSIDE.TXT", 0
up: db "..", 0
aboveroot: db "\..", 0
disk: db "?:", 0
cwd: times 64 db 0
