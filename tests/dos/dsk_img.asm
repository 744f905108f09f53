; The disk services on a floppy image in A:, their answers in hex on standard error. The
; command tail's first letter picks what is tried:
;   b  the BIOS's INT 13h (drive parameters, type, media change, CHS reads and their bounds,
;      write, status, a drive that is no image) and DOS's INT 25h/26h (both forms of the
;      read, bounds, the write, a host directory's drive, the flags left on the stack), the
;      equipment word
;   s  a file of A: opened, the root listed, a key waited for (the swap to the next image
;      comes meanwhile), the root listed again, the file read on, the media change asked for
;      twice and the clusters of A: (36h)
;   w  the same, but instead of the key, looks at the keyboard until INT 13h says the disk
;      changed
        org 100h
%include "core.mac"

; CF as 0000 or 0001.
%macro carry 0
        pushf
        push ax
        mov ax, 0
        adc ax, 0
        call hex16
        pop ax
        popf
%endmacro

; AH and CF after an INT 13h call.
%macro status 0
        carry
        push ax
        mov al, ah
        call hex8
        pop ax
        errout crlf, 2
%endmacro

; INT 13h with AX, CX, DX given, ES:BX the buffer.
%macro bios 3
        mov ax, %1
        mov cx, %2
        mov dx, %3
        mov bx, buf
        int 13h
%endmacro

; INT 25h or 26h (%1) on drive %2, CX %3, DX %4, DS:BX buf: CF, AX, then how many bytes
; the call left on the stack.
%macro absdisk 4
        mov [cs:before], sp
        mov al, %2
        mov cx, %3
        mov dx, %4
        mov bx, buf
        int %1
        mov [cs:after], sp
        carry
        call hex16
        popf
        mov ax, [cs:before]
        sub ax, [cs:after]
        call hex16
        errout crlf, 2
%endmacro

start:  mov si, 81h
.blank: lodsb
        cmp al, ' '
        je .blank
        mov [mode], al
        cmp al, 'b'
        jne swapside

biosside:
        mov ax, 0800h
        mov dl, 0
        int 13h
        carry
        call hex16
        mov ax, bx
        call hex16
        mov ax, cx
        call hex16
        mov ax, dx
        call hex16
        mov al, [es:di+4]
        call hex8
        errout crlf, 2
        push cs
        pop es
        mov ah, 15h
        mov dl, 0
        int 13h
        status
        mov ah, 16h
        mov dl, 0
        int 13h
        status
        bios 0201h, 0001h, 0000h        ; the boot sector
        status
        mov si, buf + 510
        mov cx, 2
        call bytes
        bios 0201h, 0002h, 0100h        ; cylinder 0, head 1, sector 2: the root's first
        status
        mov si, buf
        mov cx, 11
        call bytes
        bios 0201h, 0013h, 0000h        ; sector 19
        status
        bios 0201h, 5001h, 0000h        ; cylinder 80
        status
        bios 0200h, 0001h, 0000h        ; no sectors
        status
        mov ax, 0FFFFh                  ; two sectors from FFFF:FFF0 run off memory
        mov es, ax
        mov ax, 0202h
        mov bx, 0FFF0h
        mov cx, 0001h
        mov dx, 0000h
        int 13h
        status
        push cs
        pop es
        bios 0301h, 0001h, 0000h        ; a write
        status
        mov ah, 01h
        mov dl, 0
        int 13h
        status
        bios 0000h, 0000h, 0002h        ; drive 02h, no image
        status

        mov word [buf + 510], 0
        absdisk 25h, 0, 1, 0
        mov si, buf + 510
        mov cx, 2
        call bytes
        mov word [packet], 19           ; sector 19, once, to buf
        mov word [packet + 4], 1
        mov [packet + 6], word buf
        mov [packet + 8], cs
        mov [cs:before], sp
        mov al, 0
        mov cx, 0FFFFh
        mov bx, packet
        int 25h
        carry
        popf
        mov si, buf
        mov cx, 11
        call bytes
        absdisk 25h, 0, 1, 0FFFFh      ; beyond the image
        absdisk 26h, 0, 1, 0           ; a write
        absdisk 25h, 2, 1, 0           ; C:, a host directory
        int 11h
        call hex16
        errout crlf, 2
        mov ax, 4C00h
        int 21h

swapside:
        mov ax, 3D00h
        mov dx, afile
        int 21h
        mov [handle], ax
        call list
        mov ah, 16h
        mov dl, 0
        int 13h
        status
        cmp byte [mode], 'w'
        je .look
        mov ah, 00h
        int 16h
        call hex16
        errout crlf, 2
        jmp .again
.look:  mov ah, 01h
        int 16h
        mov ah, 16h
        mov dl, 0
        int 13h
        jnc .look
        status
.again: call list
        mov ah, 3Fh
        mov bx, [handle]
        mov cx, 20
        mov dx, buf
        int 21h
        mov cx, ax
        mov ah, 40h
        mov bx, 2
        mov dx, buf
        int 21h
        mov ah, 16h
        mov dl, 0
        int 13h
        status
        mov ah, 16h
        mov dl, 0
        int 13h
        status
        mov ah, 36h
        mov dl, 1
        int 21h
        mov ax, dx
        call hex16
        errout crlf, 2
        mov ax, 4C00h
        int 21h

; The names in A:\ (files, directories, hidden and system ones), each and a blank, then CR LF.
list:   mov ah, 4Eh
        mov cx, 16h
        mov dx, pattern
        int 21h
.next:  jc .end
        mov si, 80h + 1Eh
.char:  lodsb
        cmp al, 0
        je .blank
        mov [one], al
        errout one, 1
        jmp .char
.blank: mov byte [one], ' '
        errout one, 1
        mov ah, 4Fh
        int 21h
        jmp .next
.end:   errout crlf, 2
        ret

afile:  db "A:\A.TXT", 0
pattern: db "A:\*.*", 0
one:    db 0
mode:   db 0
handle: dw 0
before: dw 0
after:  dw 0
packet: times 10 db 0

%include "kbd.inc"

buf:    times 1024 db 0
