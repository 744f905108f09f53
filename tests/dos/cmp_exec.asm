; Exec of children (INT 21h/4Bh) and their exit codes (4Dh): CMP_EXIT.COM with the tail " 7",
; then CMP_ENV.COM, which shows the environment it inherits and its own path, then a program
; that does not exist and one in a directory that does not exist.
%include "cmp.inc"
        org 100h
        mov sp, 0FFFEh
        mov bx, 1000h
        mov ah, 4Ah
        int 21h
        mov [savess], ss
        mov [pb + 4], cs
        mov [pb + 8], cs
        mov [pb + 12], cs
        say "exec CMP_EXIT.COM 7"
        mov dx, exitcom
        call exec
        say "exec CMP_ENV.COM", 13, 10
        mov word [pb + 2], notail
        mov dx, envcom
        call exec
        say "exec NOPE.COM"
        mov dx, nope
        call exec
        say "exec C:\NODIR\X.COM"
        mov dx, nodir
        call exec
        mov ax, 4C00h
        int 21h

; exec: runs the program named at DX with the parameter block pb; prints the result and,
; when it ran, the child's exit code and how it ended (4Dh).
exec:   mov [savesp], sp
        mov bx, pb
        push cs
        pop es
        mov ax, 4B00h
        int 21h
        cli
        mov ss, [cs:savess]
        mov sp, [cs:savesp]
        sti
        push cs
        pop ds
        call result
        jc .done
        say "wait"
        mov ah, 4Dh
        int 21h
        call puthex
        say 13, 10
.done:  ret

savesp: dw 0
savess: dw 0
pb:     dw 0                    ; environment: the parent's
        dw tail, 0              ; command tail
        dw 5Ch, 0               ; FCB 1
        dw 6Ch, 0               ; FCB 2
tail:   db 2, " 7", 13
notail: db 0, 13
exitcom: db "CMP_EXIT.COM", 0
envcom: db "CMP_ENV.COM", 0
nope:   db "NOPE.COM", 0
nodir:  db "C:\NODIR\X.COM", 0

%include "cmplib.inc"
