; Tries each kind of change in the current directory, and one read. The exit code has a bit
; for each change refused with error 5 (access denied), and bit 7 for the read that went
; through. The command tail's first letter picks the changes: a (the default) or b.
;
;   a: 0 create NEW.TXT, 1 open OLD.TXT to write, 2 set OLD.TXT's attributes, 3 rename
;      OLD.TXT to REN.TXT, 4 delete KILL.TXT, 5 make NEWDIR, 6 remove OLDDIR
;   b: 0 create new NEW2.TXT, 1 create a temporary file in the root, 2 open OLD.TXT to read
;      and write, 3 set the date of READ.TXT opened to read
;   c: through FCBs, a change refused when AL is not 0: 0 delete KILL.TXT (13h), 1 create
;      NEW3.TXT (16h), then on OLD.TXT opened (0Fh) with records of 4 bytes: 2 a sequential
;      write (15h), 3 a random one (22h), 4 a block of one (28h), 5 its size set (28h with CX
;      0); 6 rename OLD.TXT to REN.TXT (17h)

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

; Sets bit %1 of the result when the FCB call before gave AL other than 0.
%macro fcbrefused 1
        or al, al
        jz %%done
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
        cmp al, 'c'
        je setc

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
        jmp read

setc:
        mov ah, 1Ah
        mov dx, records
        int 21h

        mov si, fkill
        call named
        mov ah, 13h
        int 21h
        fcbrefused 0

        mov si, fnew
        call named
        mov ah, 16h
        int 21h
        fcbrefused 1

        mov si, fold
        call named
        mov ah, 0Fh
        int 21h
        mov word [fcb + 0Eh], 4
        mov ah, 15h
        int 21h
        fcbrefused 2

        mov word [fcb + 21h], 1
        mov ah, 22h
        int 21h
        fcbrefused 3

        mov cx, 1
        mov ah, 28h
        int 21h
        fcbrefused 4

        mov word [fcb + 21h], 1
        xor cx, cx
        mov ah, 28h
        int 21h
        fcbrefused 5
        mov ah, 10h
        int 21h

        mov si, fold
        call named
        mov si, fren
        mov di, fcb + 11h
        mov cx, 11
        rep movsb
        mov ah, 17h
        int 21h
        fcbrefused 6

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

; An FCB at DX for the name at SI (11 bytes), drive 0 and all else 0.
named:
        push si
        mov di, fcb
        mov cx, 37
        xor al, al
        rep stosb
        pop si
        mov di, fcb + 1
        mov cx, 11
        rep movsb
        mov dx, fcb
        ret

result  db 0
fkill   db "KILL    TXT"
fnew    db "NEW3    TXT"
fold    db "OLD     TXT"
fren    db "REN     TXT"
fcb     times 37 db 0
records db "rrrrrrrr"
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
