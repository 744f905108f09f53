org 100h
%include "hst.mac"
; CPU faults that go back to the instruction that raised them, as its tail's first letter
; says; with the machine's own vectors each must end the program, never fault for ever.
; "-" (as the installer's unpacker) and "b": BOUND out of range; "a": INT 5 and right after it
; BOUND out of range; "s": SYSENTER, which real mode refuses; "d": INT 0Dh right before it;
; "n": an x87 instruction with CR0.TS set. "h": BOUND out of range with its own INT 5
; handler, which steps over it: ends with code 55. "p": INT 5 as an instruction (print
; screen), which returns: ends with code 0.
        hstart
        mov al, [82h]
        cmp al, 'a'
        je after
        cmp al, 's'
        je sysenter
        cmp al, 'd'
        je gpafter
        cmp al, 'n'
        je nocopro
        cmp al, 'h'
        je handled
        cmp al, 'p'
        je prtsc
bound:  mov ax, 9
        bound ax, [limits]
        hend 1
after:  mov ax, 9
        int 5
        bound ax, [limits]
        hend 1
sysenter:
        sysenter
        hend 1
gpafter:
        int 0Dh
        sysenter
        hend 1
nocopro:
        smsw ax
        or ax, 8                ; TS
        lmsw ax
        fninit
        hend 1
handled:
        mov ax, 2505h
        mov dx, stepover
        int 21h
        mov ax, 9
        bound ax, [limits]      ; 4 bytes, stepped over by the handler
        hend 55
prtsc:  int 5
        hend 0
; The program's own INT 5: the instruction that raised it is stepped over.
stepover:
        push bp
        mov bp, sp
        add word [bp + 2], 4
        pop bp
        iret
limits: dw 0, 5
%include "hst.inc"
