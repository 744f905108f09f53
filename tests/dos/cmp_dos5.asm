; The calls that a period runtime makes at its start or that DOS 3-5 added, each with what
; it gave: functions DOS does not have (71A0h, the long-name probe, and 7303h), an unknown
; IOCTL subfunction (4452h), a network call without a network (5F02h), the true version
; (3306h), the allocation strategy (5800h), extended open and create (6Ch) with each of its
; actions, truename (60h) and the code page (6601h, last).
%include "cmp.inc"
        org 100h
        mov sp, 0FFFEh
        say "71A0"
        mov ax, 71A0h
        call probe
        say "7303"
        mov ax, 7303h
        call probe
        say "4452"
        mov ax, 4452h
        xor bx, bx
        call probe
        say "5F02"
        mov ax, 5F02h
        xor bx, bx
        call probe
        say "3306 "
        mov ax, 3306h
        int 21h
        mov ax, bx
        call puthex
        say 13, 10
        say "5800"
        mov ax, 5800h
        call probe
        ; 6Ch: open DATA.TXT, then replace it, create NEW.TXT, refuse NEW.TXT as existing.
        mov dx, 01h
        mov si, data
        say "6C open"
        call extopen
        mov dx, 12h
        say "6C replace"
        call extopen
        mov dx, 10h
        mov si, new
        say "6C create"
        call extopen
        mov dx, 10h
        say "6C exists"
        call extopen
        mov dx, 01h
        mov si, none
        say "6C none"
        call extopen
        mov si, data
        say "60 "
        call truename
        mov si, stars
        say "60 "
        call truename
        say "6601 "
        mov ax, 6601h
        int 21h
        mov ax, bx
        call puthex
        say 13, 10
        mov ax, 4C03h
        int 21h

; probe: INT 21h with AX as given, CF clear before; shows AX and the result.
probe:  clc
        int 21h
        pushf
        say " "
        call puthex
        popf
        call result
        ret

; extopen: 6Ch on the name at SI with action DX for reading and writing; shows CX and the
; result, and closes what it opened.
extopen:
        mov ax, 6C00h
        mov bx, 0002h
        xor cx, cx
        int 21h
        jc .bad
        push ax
        say " "
        mov ax, cx
        call puthex
        clc
        call result
        pop bx
        mov ah, 3Eh
        int 21h
        ret
.bad:   call result
        ret

; truename: 60h of the name at SI, shown.
truename:
        push cs
        pop es
        mov di, buffer
        mov ah, 60h
        int 21h
        jc .bad
        mov dx, buffer
        mov cx, 0
.len:   mov bx, dx
        add bx, cx
        cmp byte [bx], 0
        je .put
        inc cx
        jmp .len
.put:   call write
        clc
.bad:   call result
        ret

data:   db "DATA.TXT", 0
new:    db "NEW.TXT", 0
none:   db "NONE.TXT", 0
stars:  db "*.*", 0
buffer: times 128 db 0

%include "cmplib.inc"
