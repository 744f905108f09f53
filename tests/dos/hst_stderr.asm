org 100h
%include "core.mac"
; Terminal control sequences written to standard error (handle 2): a window title (OSC)
; and a colour (SGR). On a terminal they must show as the console's glyphs, never act.
        errout text, textlen
        mov ax, 4C00h
        int 21h
text:   db "A", 1Bh, "]0;pwned", 1Bh, "\", 1Bh, "[31mred", 1Bh, "[0m"
textlen equ $ - text
