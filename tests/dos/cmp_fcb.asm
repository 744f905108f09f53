; The FCB file calls: create FCBOUT.DAT (16h) and write two records of 5 bytes (15h), close
; (10h); open it (0Fh) and show its size, read a record at random (21h) and both in a block
; (27h); the size in records (23h); search *.DAT (11h, 12h); rename it with ? (17h) and
; delete what fits ??????.BAK (13h); open what is not there.
%include "cmp.inc"
        org 100h
        mov ah, 1Ah             ; the DTA
        mov dx, dta
        int 21h
        say "create"
        mov ah, 16h
        call fcbcall
        mov word [fcb + 0Eh], 5
        mov si, rec1
        call put
        say "write"
        mov ah, 15h
        call fcbcall
        mov si, rec2
        call put
        say "write"
        mov ah, 15h
        call fcbcall
        say "close"
        mov ah, 10h
        call fcbcall
        say "open"
        mov ah, 0Fh
        call fcbcall
        say "size "
        mov ax, [fcb + 10h]
        call putdec
        say 13, 10
        mov word [fcb + 0Eh], 5
        mov word [fcb + 21h], 1
        mov word [fcb + 23h], 0
        say "random"
        mov ah, 21h
        call fcbcall
        mov cx, 5
        call show
        mov word [fcb + 21h], 0
        mov cx, 2
        say "block"
        mov ah, 27h
        call fcbcall
        mov ax, cx
        call putdec
        mov cx, 10
        call show
        say "records"
        mov ah, 23h
        call fcbcall
        mov ax, [fcb + 21h]
        call putdec
        say 13, 10
        mov si, pattern         ; search ????????DAT
        mov di, fcb + 1
        mov cx, 11
        rep movsb
        mov ah, 11h
.next:  say "found"
        call fcbcall
        cmp al, 0
        jne .done
        mov dx, dta + 1
        mov cx, 11
        call write
        say 13, 10
        mov ah, 12h
        jmp .next
.done:  mov si, oldname
        mov di, fcb + 1
        mov cx, 11
        rep movsb
        mov si, newname
        mov di, fcb + 11h
        mov cx, 11
        rep movsb
        say "rename"
        mov ah, 17h
        call fcbcall
        mov si, gone
        mov di, fcb + 1
        mov cx, 11
        rep movsb
        say "delete"
        mov ah, 13h
        call fcbcall
        say "delete again"
        mov ah, 13h
        call fcbcall
        say "open"
        mov ah, 0Fh
        call fcbcall
        mov ax, 4C00h
        int 21h

; fcbcall: INT 21h function AH on the FCB; shows AL. Keeps AL and CX.
fcbcall:
        mov dx, fcb
        int 21h
        push ax
        say " "
        xor ah, ah
        call putdec
        say 13, 10
        pop ax
        ret

; put: the 5 bytes at SI into the DTA.
put:    mov di, dta
        mov cx, 5
        rep movsb
        ret

; show: CX bytes of the DTA, then CR LF.
show:   say " ["
        mov dx, dta
        call write
        say "]", 13, 10
        ret

fcb:    db 0, "FCBOUT  DAT"
        times 37 - 12 db 0
rec1:   db "first"
rec2:   db "secnd"
pattern: db "????????DAT"
oldname: db "FCBOUT  DAT"
newname: db "????????BAK"
gone:   db "??????  BAK"
dta:    times 128 db 0

%include "cmplib.inc"
