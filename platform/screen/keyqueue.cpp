// The queue of decoded keys over standard input's bytes (screen/keyboard.h). A key is
// decoded when it is first looked at or taken, and stays in the queue until it is taken.

#include "screen/keyqueue.h"
#include "screen/charset.h"
#include "screen/console.h"
#include "screen/diskswap.h"
#include "screen/keyboard.h"

#include <string>

namespace dos::host {

namespace {

// ---- Bytes, with one looked at and not yet taken ---------------------------------------------

int held = nokey;

int peekbyte() {
    if (held == nokey)
        held = readkey(false);
    return held;
}

void dropbyte() {
    if (held != endofinput)
        held = nokey;
}

// ---- Decoding --------------------------------------------------------------------------------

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

// The scan code of the key that types byte c (Ctrl with a letter included).
uint8_t scanof(uint8_t c) {
    switch (c) {
    case '\r':
    case '\n':
        return 0x1C;
    case 0x7F:
    case '\b':
        return 0x0E;
    case '\t':
        return 0x0F;
    case 0x1B:
        return 0x01;
    default:
        return c >= 1 && c <= 26 ? scan((uint8_t)('a' + c - 1)) : scan(c);
    }
}

// The key of one ASCII byte a terminal sends: Enter for LF too, Backspace for DEL.
uint16_t plain(uint8_t c) {
    if (c == '\n')
        return 0x1C0D;
    if (c == 0x7F)
        return 0x0E08;
    return (uint16_t)(scanof(c) << 8 | c);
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

// The rest of a sequence after ESC: its key, or 0 for one that means none (Ctrl-F4 swaps the
// disks instead). Its bytes came in one piece from the terminal, so none of them is waited
// for.
uint16_t sequence() {
    int k = peekbyte();
    if (k != '[' && k != 'O')
        return 0x011B; // Esc itself
    dropbyte();
    bool ss3 = k == 'O';
    int n = 0;
    std::string params;
    for (;;) {
        k = peekbyte();
        if (k < 0)
            return 0;
        dropbyte();
        if (!ss3 && swapbykey(params, (uint8_t)k))
            return 0;
        params += (char)k;
        if (k >= '0' && k <= '9')
            n = n * 10 + (k - '0');
        else if (k == '[' && !ss3)
            return (k = peekbyte()) >= 'A' && k <= 'E'
                       ? (dropbyte(), (uint16_t)((0x3B + k - 'A') << 8))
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
    const Charset &cs = concharset();
    char text[8] = {(char)first};
    size_t n = 1;
    int b;
    while ((b = cs.byteof(text, n)) == -1 && n < sizeof text - 1) {
        int k = peekbyte(); // the rest of it came with it
        if (k < 0)
            return 0;
        dropbyte();
        text[n++] = (char)k;
    }
    return b >= 0 ? (uint16_t)b : 0;
}

// The next key decoded from the bytes that are there: nokey, endofinput, or a key.
int decode() {
    for (;;) {
        int b = peekbyte();
        if (b < 0)
            return b;
        dropbyte();
        uint8_t c = (uint8_t)b;
        if (!keyboardterminal())
            return scanof(c) << 8 | c;
        uint16_t key = c == 0x1B ? sequence() : c >= 0x80 ? typed(c) : plain(c);
        if (key)
            return key;
    }
}

// ---- The queue -------------------------------------------------------------------------------

uint16_t queue[keyroom];
int queued = 0;

void push(uint16_t key) {
    queue[queued++] = key;
}

} // namespace

int keypeek() {
    takeswaps();
    if (queued > 0)
        return queue[0];
    int k = decode();
    if (k >= 0)
        push((uint16_t)k);
    return k;
}

void keytake() {
    if (keypeek() < 0)
        return;
    for (int i = 1; i < queued; i++)
        queue[i - 1] = queue[i];
    queued--;
}

bool keystuff(uint16_t key) {
    if (queued == keyroom)
        return false;
    push(key);
    return true;
}

void keyflush() {
    queued = 0;
    while (keyboardterminal() && keypeek() >= 0)
        queued = 0;
}

bool keywait() {
    return keyswait();
}

int keyget() {
    for (;;) {
        int k = keypeek();
        if (k >= 0) {
            keytake();
            return k;
        }
        if (k == endofinput || !keywait())
            return endofinput;
    }
}

int keybytes(char *buf, int n) {
    int got = 0;
    while (got < n && queued > 0) {
        if (uint8_t c = (uint8_t)queue[0])
            buf[got++] = (char)c;
        keytake();
    }
    if (held >= 0 && got < n) {
        buf[got++] = (char)held;
        dropbyte();
    }
    return got > 0 || held == endofinput ? got : readkeys(buf, n);
}

} // namespace dos::host
