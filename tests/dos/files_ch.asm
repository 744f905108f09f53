; The child of files_ex: writes through handle 5, which it inherited; handle 6 was kept from
; it. Exit code: the step that went wrong, 0 when none did.
org 100h
%include "files.inc"

    step 1
    mov bx, 5
    mov dx, text
    mov cx, 5
    mov ah, 40h
    int 21h
    ok

    step 2                      ; not inherited: invalid handle
    mov bx, 6
    mov dx, text
    mov cx, 5
    mov ah, 40h
    int 21h
    fails 6

    mov ax, 4C00h
    int 21h

helpers
text: db "child"
