; Find first and next over the current directory, directories included: each name on its
; own line on standard error, then the end's code. Exit code: the number of names.
org 100h
%include "files.inc"

    step 200                    ; any other failure
    mov dx, dta
    mov ah, 1Ah
    int 21h
    mov dx, pattern
    mov cx, 10h
    mov ah, 4Eh
    int 21h
.next:
    jc .done
    inc byte [count]
    say dta + 1Eh
    say crlf
    mov ah, 4Fh
    int 21h
    jmp .next
.done:
    cmp ax, 12h                 ; no more files
    jne fail
    mov al, [count]
    mov ah, 4Ch
    int 21h

helpers
pattern: db "*.*", 0
count: db 0
dta: times 43 db 0
