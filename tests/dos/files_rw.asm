; Files made, written, read back, dated, renamed, deleted; and the errors of missing names,
; a missing directory and a read-only file. Reports on standard error what it read back.
org 100h
%include "files.inc"

    step 1                      ; create
    mov dx, newname
    xor cx, cx
    mov ah, 3Ch
    int 21h
    ok
    mov [handle], ax

    step 2                      ; write 12 bytes
    mov bx, [handle]
    mov dx, hello
    mov cx, 12
    mov ah, 40h
    int 21h
    ok
    cmp ax, 12
    jne fail

    step 3                      ; back to byte 7
    mov bx, [handle]
    xor cx, cx
    mov dx, 7
    mov ax, 4200h
    int 21h
    ok
    cmp ax, 7
    jne fail

    step 4                      ; read 5 bytes there
    mov bx, [handle]
    mov dx, buffer
    mov cx, 5
    mov ah, 3Fh
    int 21h
    ok
    cmp ax, 5
    jne fail
    mov byte [buffer + 5], 0
    say buffer
    say crlf

    step 5                      ; date it 30.12.1997 12:00:00
    mov bx, [handle]
    mov cx, 12 << 11
    mov dx, (17 << 9) | (12 << 5) | 30
    mov ax, 5701h
    int 21h
    ok

    step 6                      ; close
    mov bx, [handle]
    mov ah, 3Eh
    int 21h
    ok

    step 7                      ; rename into SUB
    mov dx, newname
    mov di, movedname
    mov ah, 56h
    int 21h
    ok

    step 8                      ; delete OLD.TXT
    mov dx, oldname
    mov ah, 41h
    int 21h
    ok

    step 9                      ; and once more: not found
    mov dx, oldname
    mov ah, 41h
    int 21h
    fails 2

    step 10                     ; a missing directory: path not found
    mov dx, nodirname
    mov ax, 3D00h
    int 21h
    fails 3

    step 11                     ; RO.TXT is read-only
    mov dx, roname
    mov ax, 4300h
    int 21h
    ok
    test cx, 1
    jz fail

    step 12                     ; and cannot be opened for writing
    mov dx, roname
    mov ax, 3D01h
    int 21h
    fails 5

    step 13                     ; a name that is no 8.3 name
    mov dx, longname
    mov ax, 3D00h
    int 21h
    fails 2

    mov ax, 4C00h
    int 21h

helpers
newname: db "NEW.TXT", 0
movedname: db "SUB\MOVED.TXT", 0
oldname: db "OLD.TXT", 0
nodirname: db "NODIR\X.TXT", 0
roname: db "RO.TXT", 0
longname: db "LONGNAME.TEXT", 0
hello: db "hello, world"
handle: dw 0
buffer: times 8 db 0
