org 100h
; Exits at once with code 0: the smallest DOS program.
mov ax, 4C00h
int 21h
