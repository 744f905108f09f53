org 100h
%include "core.mac"
; Writes "w" on standard error, then computes for ever without calling anything, until
; Ctrl-C ends it: a program that runs while a test looks at its process.
        errout mark, 1
spin:   jmp spin
mark:   db "w"
