; Tries each kind of change in the current directory, and one read. The exit code has a bit
; for each change refused with error 5 (access denied), and bit 7 for the read that went
; through. The command tail's first letter picks the changes: a (the default) or b.
;
;   a: 0 create NEW.TXT, 1 open OLD.TXT to write, 2 set OLD.TXT's attributes, 3 rename
;      OLD.TXT to REN.TXT, 4 delete KILL.TXT, 5 make NEWDIR, 6 remove OLDDIR
;   b: 0 create new NEW2.TXT, 1 create a temporary file in the root, 2 open OLD.TXT to read
;      and write, 3 set the date of READ.TXT opened to read

        org 100h

; Closes the handle in AX when the call before went through, keeping AX and CF.
%macro closing 0
        jc %%skip
        push ax
        mov bx, ax
        mov ah, 3Eh
        int 21h
        pop ax
        clc
%%skip:
%endmacro

; Sets bit %1 of the result when the call before failed with error 5.
%macro refused 1
        jnc %%done
        cmp ax, 5
        jne %%done
        or byte [result], 1 << %1
%%done:
%endmacro

start:
        mov si, 81h
.blank: lodsb
        cmp al, ' '
        je .blank
        cmp al, 'b'
        je setb

seta:
        mov ah, 3Ch
        xor cx, cx
        mov dx, new
        int 21h
        closing
        refused 0

        mov ax, 3D01h
        mov dx, old
        int 21h
        closing
        refused 1

        mov ax, 4301h
        xor cx, cx
        mov dx, old
        int 21h
        refused 2

        mov ah, 56h
        mov dx, old
        mov di, renamed
        int 21h
        refused 3

        mov ah, 41h
        mov dx, kill
        int 21h
        refused 4

        mov ah, 39h
        mov dx, newdir
        int 21h
        refused 5

        mov ah, 3Ah
        mov dx, olddir
        int 21h
        refused 6
        jmp read

setb:
        mov ah, 5Bh
        xor cx, cx
        mov dx, new2
        int 21h
        closing
        refused 0

        mov ah, 5Ah
        xor cx, cx
        mov dx, temp
        int 21h
        closing
        refused 1

        mov ax, 3D02h
        mov dx, old
        int 21h
        closing
        refused 2

        mov ax, 3D00h
        mov dx, readf
        int 21h
        jc read
        mov bx, ax
        mov ax, 5701h
        xor cx, cx
        mov dx, 21h             ; 1 January 1980
        int 21h
        refused 3
        mov ah, 3Eh
        int 21h

read:
        mov ax, 3D00h
        mov dx, readf
        int 21h
        jc .end
        or byte [result], 80h
        mov bx, ax
        mov ah, 3Eh
        int 21h
.end:
        mov al, [result]
        mov ah, 4Ch
        int 21h

result  db 0
new     db "NEW.TXT", 0
new2    db "NEW2.TXT", 0
old     db "OLD.TXT", 0
renamed db "REN.TXT", 0
kill    db "KILL.TXT", 0
newdir  db "NEWDIR", 0
olddir  db "OLDDIR", 0
readf   db "READ.TXT", 0
temp    db "\", 0
        times 13 db 0
