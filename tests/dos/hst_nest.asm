org 100h
%include "hst.mac"
; Starts SPIN.COM (hst_spin: it takes INT 23h and loops for ever) and, should that end, goes
; on itself: its exit code is then 100 + the child's.
        hstart
        mov dx, name
        mov si, hnotail
        call execname
        hend
name:   db "SPIN.COM", 0
%include "hst.inc"
