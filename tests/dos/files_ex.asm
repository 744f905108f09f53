; A file handle shared with a child program: the parent enlarges its handle table (67h),
; creates SHARED.TXT, writes to it, starts FILES_CH.COM (beside it), which writes through the
; handle it inherited, then writes again after the child has ended. A handle opened with the
; no-inherit bit is not the child's. Exit code: the step that went wrong, 0 when none did.
org 100h
%include "files.inc"

    step 1                      ; give back the memory a COM program holds beyond 4 KiB
    mov sp, stacktop
    mov bx, 1000h >> 4
    mov ah, 4Ah
    int 21h
    ok

    step 7                      ; a table of 30 handles, in a block of its own
    mov bx, 30
    mov ah, 67h
    int 21h
    ok
    cmp word [32h], 30
    jne fail
    cmp word [34h], 0
    jne fail

    step 2                      ; SHARED.TXT: handle 5
    mov dx, shared
    xor cx, cx
    mov ah, 3Ch
    int 21h
    ok
    cmp ax, 5
    jne fail

    step 3                      ; KEPT.TXT, not for children: handle 6
    mov dx, kept
    xor cx, cx
    mov ah, 3Ch
    int 21h
    ok
    mov bx, ax
    mov ah, 3Eh
    int 21h
    mov dx, kept
    mov ax, 3D82h
    int 21h
    ok
    cmp ax, 6
    jne fail

    step 4
    mov bx, 5
    mov dx, first
    mov cx, 7
    mov ah, 40h
    int 21h
    ok

    step 5                      ; the child
    mov [block + 4], cs
    mov [block + 8], cs
    mov [block + 12], cs
    mov dx, child
    mov bx, block
    mov ax, 4B00h
    int 21h
    ok
    mov ah, 4Dh
    int 21h
    cmp ax, 0                   ; the child ended normally, code 0
    jne fail

    step 6
    mov bx, 5
    mov dx, last
    mov cx, 6
    mov ah, 40h
    int 21h
    ok
    mov ah, 3Eh
    int 21h
    ok

    mov ax, 4C00h
    int 21h

helpers
shared: db "SHARED.TXT", 0
kept: db "KEPT.TXT", 0
child: db "\BIN\FILES_CH.COM", 0
first: db "parent "
last: db " again"
tail: db 0, 13
fcb: times 16 db 0
block: dw 0, tail, 0, fcb, 0, fcb, 0
stack: times 256 db 0
stacktop:
