// INT 16h for DOS programs: the keys of standard input as the BIOS gives them, scan code in
// the high byte and character in the low one. What a terminal sends for a key that has no
// character (arrows, function keys, Home, End and the rest: ECMA-48 and the common VT
// sequences) becomes that key's scan code with character 0; a character typed in the
// terminal's character set becomes its CP866 byte.

#include "screen/keyboard.h"
#include "machine/kernel/core.h"
#include "screen/charset.h"
#include "screen/console.h"

namespace dos::machine {

namespace {

const char endofinput[] = "end of input while waiting for a key";

// Scan codes of the US layout for the ASCII characters, 0 where a key has none.
uint8_t scan(uint8_t c) {
    struct Key {
        uint8_t scan;
        char plain, shifted;
    };
    static const Key keys[] = {
        {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
        {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
        {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
        {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
        {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
        {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
        {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
        {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
        {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
        {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
    };
    for (const Key &k : keys)
        if (c == (uint8_t)k.plain || c == (uint8_t)k.shifted)
            return k.scan;
    return 0;
}

// The key of one ASCII byte (Ctrl with a letter included).
uint16_t plain(uint8_t c) {
    switch (c) {
    case '\r':
    case '\n':
        return 0x1C0D;
    case 0x7F:
    case '\b':
        return 0x0E08;
    case '\t':
        return 0x0F09;
    case 0x1B:
        return 0x011B;
    default:
        if (c >= 1 && c <= 26)
            return (uint16_t)(scan((uint8_t)('a' + c - 1)) << 8 | c);
        return (uint16_t)(scan(c) << 8 | c);
    }
}

// ESC [ n ~ keys, by n.
uint16_t tilde(int n) {
    switch (n) {
    case 1:
    case 7:
        return 0x4700; // Home
    case 2:
        return 0x5200; // Insert
    case 3:
        return 0x5300; // Delete
    case 4:
    case 8:
        return 0x4F00; // End
    case 5:
        return 0x4900; // Page Up
    case 6:
        return 0x5100; // Page Down
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return (uint16_t)((0x3B + n - 11) << 8); // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return (uint16_t)((0x40 + n - 17) << 8); // F6-F10
    case 23:
        return 0x8500; // F11
    case 24:
        return 0x8600; // F12
    default:
        return 0;
    }
}

// A final byte's key: arrows and the keys named by a letter (after CSI or SS3).
uint16_t letter(uint8_t c) {
    switch (c) {
    case 'A':
        return 0x4800;
    case 'B':
        return 0x5000;
    case 'C':
        return 0x4D00;
    case 'D':
        return 0x4B00;
    case 'H':
        return 0x4700;
    case 'F':
        return 0x4F00;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return (uint16_t)((0x3B + c - 'P') << 8); // F1-F4
    default:
        return 0;
    }
}

// The rest of a sequence after ESC: its key, or 0 for one that means none. Its bytes came
// in one piece from the terminal, so none of them is waited for.
uint16_t sequence() {
    int k = peekkey();
    if (k != '[' && k != 'O')
        return 0x011B; // Esc itself
    dropkey();
    bool ss3 = k == 'O';
    int n = 0;
    for (;;) {
        k = peekkey();
        if (k < 0)
            return 0;
        dropkey();
        if (k >= '0' && k <= '9')
            n = n * 10 + (k - '0');
        else if (k == '[' && !ss3)
            return (k = peekkey()) >= 'A' && k <= 'E'
                       ? (dropkey(), (uint16_t)((0x3B + k - 'A') << 8))
                       : 0; // the Linux console's F1-F5
        else if (k == '~')
            return ss3 ? 0 : tilde(n);
        else if (k >= 0x40 && k <= 0x7E)
            return letter((uint8_t)k);
        else if (k != ';')
            return 0;
    }
}

// A character typed in the terminal's character set, from its first byte on, as the CP866
// byte that shows as it; 0 if none does.
uint16_t typed(uint8_t first) {
    const host::Charset &cs = host::concharset();
    char text[8] = {(char)first};
    size_t n = 1;
    int b;
    while ((b = cs.byteof(text, n)) == -1 && n < sizeof text - 1) {
        int k = peekkey(); // the rest of it came with it
        if (k < 0)
            return 0;
        dropkey();
        text[n++] = (char)k;
    }
    return b >= 0 ? (uint16_t)b : 0;
}

// The next key from the bytes of standard input: -1 at the end of the input, -2 when
// Ctrl-C came meanwhile, -3 when none waits and wait is false.
int next(bool wait) {
    for (;;) {
        int b = wait ? waitkey() : peekkey();
        if (!wait && b == host::nokey)
            return -3; // (waitkey's -2 is a Ctrl-C)
        if (b < 0)
            return b;
        if (!wait)
            dropkey();
        uint16_t key = b == 0x1B ? sequence() : b >= 0x80 ? typed((uint8_t)b) : plain((uint8_t)b);
        if (key)
            return key;
    }
}

int held = -3; // a key that a look found, for the next read

} // namespace

Call keyscall(Machine &m) {
    Regs &r = m.r;
    switch (r.ah()) {
    case 0x00:
    case 0x10: {
        videoflush(); // the program waits: what it drew shows first
        int k = held >= 0 ? held : next(true);
        held = -3;
        if (k == -2 && ownvector(m.mem, 0x23))
            return Call::served; // Ctrl-C ends the program: the machine sees to it
        if (k == -2) {
            clearinterrupt(); // the program's own INT 23h: Ctrl-C is a key, as the BIOS has it
            k = 0x2E03;
        }
        if (k < 0) {
            m.why = endofinput;
            return Call::fault;
        }
        r.ax = (uint16_t)k;
        return Call::served;
    }
    case 0x01:
    case 0x11:
        if (held < 0)
            held = next(false);
        if (held >= 0)
            r.ax = (uint16_t)held;
        r.flags = (uint16_t)(held >= 0 ? r.flags & ~0x40 : r.flags | 0x40);
        return Call::served;
    case 0x02:
        r.setal(0); // no shift key is known to be down
        return Call::served;
    case 0x12:
        r.ax = 0;
        return Call::served;
    case 0x03:
        return Call::served; // the typing rate is the terminal's
    case 0x05:
        if (held < 0)
            held = r.cx;
        r.setal(held == r.cx ? 0 : 1);
        return Call::served;
    default:
        return Call::unserved;
    }
}

} // namespace dos::machine
