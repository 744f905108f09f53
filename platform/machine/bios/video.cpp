// Video for DOS programs: the console's cells are video memory at B800h while a program
// runs, so what the program writes there, what it writes through DOS and the BIOS, and what
// the installer drew are one screen. Direct writes show at the next sync, at most every
// 20 ms and at the end; the BIOS calls show at once. A text mode has 25 rows; a ROM font
// loaded with the rows recalculated gives as many as the scan lines hold (50 of 8x8 on the
// VGA's 400, 43 on 350), up to the console's 50.

#include "clock.h"
#include "dos.h"
#include "machine/bios/bios.h"
#include "machine/bios/ports.h"
#include "machine/bios/segment.h"
#include "screen/console.h"

#include <cstring>

namespace dos::machine {

namespace {

constexpr uint32_t colour = 0xB8000, mono = 0xB0000; // video memory of the modes
constexpr int64_t slice = 20000000;                  // ns between two syncs of video memory

// BIOS data area
constexpr uint32_t mode = 0x449, columns = 0x44A, pagesize = 0x44C, pagestart = 0x44E,
                   cursorpos = 0x450, cursorshape = 0x460, page = 0x462, crtc = 0x463,
                   lastrow = 0x484, charheight = 0x485;
constexpr uint32_t window = 0x8000; // a colour mode's video memory, all its pages

unsigned char *previous; // where the cells were before the program bound them
Machine *bound;          // the machine whose memory holds them

uint8_t *at(Machine &m, int x, int y) {
    return m.mem.base + m.video.vram + (y * m.video.cols + x) * 2; // 0-based
}

void writecursor(Machine &m) {
    int x, y;
    host::conat(x, y);
    if (!m.video.offscreen) {
        m.mem.wr8(cursorpos, (uint8_t)(x - 1));
        m.mem.wr8(cursorpos + 1, (uint8_t)(y - 1));
    }
}

void showcursor(Machine &m) {
    host::concursor(!m.video.offscreen && !m.video.shapehidden);
}

// The data area's fields of the rows: a page's size rounded up to 2 KiB, as 80 x 25 is 4 KiB.
void rowfields(Machine &m, int points) {
    m.mem.wr16(pagesize, (uint16_t)((m.video.cols * m.video.rows * 2 + 0x7FF) & ~0x7FF));
    m.mem.wr8(lastrow, (uint8_t)(m.video.rows - 1));
    m.mem.wr16(charheight, (uint16_t)points);
}

// The data area's video fields for text mode n, of 80 or 40 columns and 25 rows, in the font
// that fills the scan lines.
void fields(Machine &m, uint8_t n) {
    m.video.cols = n < 2 ? host::screencols / 2 : host::screencols;
    m.video.rows = host::screenrows;
    m.video.vram = n == 7 ? mono : colour;
    m.mem.wr8(mode, n);
    m.mem.wr16(columns, (uint16_t)m.video.cols);
    m.mem.wr16(pagestart, 0);
    m.mem.wr8(page, 0);
    m.mem.wr16(crtc, n == 7 ? 0x3B4 : 0x3D4);
    rowfields(m, m.video.scanlines / m.video.rows);
    if (m.mem.rd16(cursorshape) == 0)
        m.mem.wr16(cursorshape, 0x0607);
}

// ---- The calls -----------------------------------------------------------------------------

// The text modes of a VGA: 0 and 1 of 40 x 25, 2 and 3 of 80 x 25, and 7, monochrome 80 x 25
// at B000h; any other is refused as an adapter without it refuses it: the mode stays as it
// was, and the program can see so at 0449h or by 0Fh.
Call setmode(Machine &m) {
    Regs &r = m.r;
    uint8_t n = r.al() & 0x7F;
    if (n > 3 && n != 7)
        return Call::served;
    uint32_t was = m.video.vram;
    fields(m, n);
    if (m.video.vram != was)
        host::conbind(m.mem.base + m.video.vram); // the cells move with the mode's memory
    host::conwidth(m.video.cols);
    host::conheight(m.video.rows);
    m.mem.wr16(cursorshape, 0x0607);
    m.video.offscreen = m.video.shapehidden = false;
    if (!(r.al() & 0x80)) // all pages, so that rows a font adds later are blank too
        for (uint32_t i = 0; i < window; i += 2) {
            m.mem.wr8(m.video.vram + i, ' ');
            m.mem.wr8(m.video.vram + i + 1, 0x07);
        }
    dos::gotoxy(1, 1);
    showcursor(m);
    host::consync();
    return Call::served;
}

void setcursor(Machine &m) {
    Regs &r = m.r;
    if (r.bx >> 8)
        return; // another page: never shown
    int x = r.dx & 0xFF, y = r.dx >> 8;
    m.mem.wr8(cursorpos, (uint8_t)x);
    m.mem.wr8(cursorpos + 1, (uint8_t)y);
    m.video.offscreen = x >= m.video.cols || y >= m.video.rows;
    if (!m.video.offscreen)
        dos::gotoxy(x + 1, y + 1);
    showcursor(m);
}

// 06h and 07h: the window's rows up or down by AL (0: all of them), blanks in BH.
void scroll(Machine &m, bool up) {
    Regs &r = m.r;
    int top = r.cx >> 8, left = r.cx & 0xFF, bottom = r.dx >> 8, right = r.dx & 0xFF;
    if (bottom >= m.video.rows)
        bottom = m.video.rows - 1;
    if (right >= m.video.cols)
        right = m.video.cols - 1;
    if (top > bottom || left > right)
        return;
    int height = bottom - top + 1, n = r.al() == 0 || r.al() > height ? height : r.al();
    int width = (right - left + 1) * 2;
    for (int i = 0; i < height; i++) {
        int y = up ? top + i : bottom - i;
        if (i + n < height)
            std::memmove(at(m, left, y), at(m, left, up ? y + n : y - n), width);
        else
            for (int x = left; x <= right; x++) {
                at(m, x, y)[0] = ' ';
                at(m, x, y)[1] = (uint8_t)(r.bx >> 8);
            }
    }
    host::consync();
}

// 09h and 0Ah: AL CX times from the cursor on, in BL or keeping the attributes.
void writechars(Machine &m, bool attr) {
    Regs &r = m.r;
    int x, y;
    host::conat(x, y);
    int from = (y - 1) * m.video.cols + (x - 1);
    for (int i = from; i < from + r.cx && i < m.video.cols * m.video.rows; i++) {
        m.mem.wr8(m.video.vram + i * 2, r.al());
        if (attr)
            m.mem.wr8(m.video.vram + i * 2 + 1, (uint8_t)r.bx);
    }
    host::consync();
}

// 13h: CX characters from ES:BP at row DH, column DL, as teletype writes them, each in BL
// or in the attribute after it (AL bit 1); the cursor stays there only with AL bit 0.
Call writestring(Machine &m) {
    Regs &r = m.r;
    bool pairs = r.al() & 2;
    const uint8_t *text = m.mem.at(Memory::lin(r.es, r.bp), r.cx * (pairs ? 2u : 1u));
    if (!text) {
        m.why = "string running off the end of memory (10h/AH=13h)";
        return Call::fault;
    }
    int x0, y0;
    host::conat(x0, y0);
    if ((r.dx & 0xFF) < m.video.cols && (r.dx >> 8) < m.video.rows)
        dos::gotoxy((r.dx & 0xFF) + 1, (r.dx >> 8) + 1);
    for (int i = 0; i < r.cx; i++) {
        char c = (char)text[pairs ? i * 2 : i];
        if (c != '\a' && c != '\b' && c != '\n' && c != '\r') {
            int x, y;
            host::conat(x, y);
            at(m, x - 1, y - 1)[1] = pairs ? text[i * 2 + 1] : (uint8_t)r.bx; // teletype keeps it
        }
        host::conout(&c, 1);
    }
    if (!(r.al() & 1))
        dos::gotoxy(x0, y0);
    writecursor(m);
    return Call::served;
}

// 11h/11h, 12h and 14h: the ROM font of 8 x 14, 8 x 8 or 8 x 16 loaded, and the rows
// recalculated for it: as many as the scan lines hold, up to the console's. The cursor stays
// on the screen. 01h, 02h and 04h load the same fonts alone: the rows stay.
void loadfont(Machine &m) {
    int points = m.r.al() == 0x11 ? 14 : m.r.al() == 0x12 ? 8 : 16;
    int n = m.video.scanlines / points;
    m.video.rows = n < host::maxrows ? n : host::maxrows;
    rowfields(m, points);
    host::conheight(m.video.rows);
    int x = m.mem.rd8(cursorpos), y = m.mem.rd8(cursorpos + 1);
    if (y >= m.video.rows)
        m.mem.wr8(cursorpos + 1, (uint8_t)(y = m.video.rows - 1));
    m.video.offscreen = x >= m.video.cols;
    if (!m.video.offscreen)
        dos::gotoxy(x + 1, y + 1);
    showcursor(m);
    host::consync();
}

// 11h/30h: the font's height, the rows and, by BH, where a font lies: 0 and 1 what INT 1Fh
// and 43h point at, 2 the 8 x 14, 3 the 8 x 8, 4 its upper half, 6 the 8 x 16, 5 and 7 the
// 9-dot lists of changes (empty). The tables are blank: a terminal draws its own glyphs.
void fontinfo(Machine &m) {
    Regs &r = m.r;
    r.cx = m.mem.rd16(charheight);
    r.dx = (uint16_t)((r.dx & 0xFF00) | (m.video.rows - 1));
    uint8_t which = r.bx >> 8;
    if (which < 2) {
        uint32_t vector = (which == 0 ? 0x1F : 0x43) * 4;
        r.bp = m.mem.rd16(vector);
        r.es = m.mem.rd16(vector + 2);
        return;
    }
    const uint16_t tables[] = {font14off, font8off,  font8off + 128 * 8,
                               nineoff,   font16off, nineoff};
    if (which - 2u < sizeof tables / sizeof tables[0]) {
        r.es = biosseg;
        r.bp = tables[which - 2];
    }
}

Call fontcall(Machine &m) {
    switch (m.r.al()) {
    case 0x11:
    case 0x12:
    case 0x14:
        loadfont(m);
        return Call::served;
    case 0x30:
        fontinfo(m);
        return Call::served;
    default:
        return Call::served; // a font loaded alone: a terminal draws its own glyphs
    }
}

// 12h: the adapter's configuration (BL=10h), and the scan lines of the next text mode (BL=30h,
// AL 0, 1 or 2: 200, 350 or 400).
void altselect(Machine &m) {
    Regs &r = m.r;
    switch (r.bx & 0xFF) {
    case 0x10:
        r.bx = 0x0003; // colour, 256 KiB
        r.cx = 0x0009;
        return;
    case 0x30:
        if (r.al() <= 2)
            m.video.scanlines = r.al() == 0 ? 200 : r.al() == 1 ? 350 : 400;
        r.setal(0x12);
        return;
    default:
        r.setal(0x12);
    }
}

Call query(Machine &m) {
    Regs &r = m.r;
    switch (r.ah()) {
    case 0x0F:
        r.ax = (uint16_t)(m.video.cols << 8 | m.mem.rd8(mode));
        r.bx &= 0x00FF; // page 0
        return Call::served;
    case 0x10:
        return Call::served; // the palette: a terminal has its own colours
    case 0x11:
        return fontcall(m);
    case 0x12:
        altselect(m);
        return Call::served;
    case 0x1A:
        if (r.al() == 0)
            r.bx = 0x0008; // VGA with a colour display, no second one
        r.setal(0x1A);
        return Call::served;
    default:
        return Call::unserved;
    }
}

} // namespace

Call videocall(Machine &m) {
    Regs &r = m.r;
    host::Conframe frame; // one write for the call
    writecursor(m);
    switch (r.ah()) {
    case 0x00:
        return setmode(m);
    case 0x01:
        m.mem.wr16(cursorshape, r.cx);
        m.video.shapehidden = (r.cx & 0x2000) != 0;
        showcursor(m);
        return Call::served;
    case 0x02:
        setcursor(m);
        return Call::served;
    case 0x03:
        r.dx = m.mem.rd16(cursorpos);
        r.cx = m.mem.rd16(cursorshape);
        return Call::served;
    case 0x05:
        return Call::served; // page 0 is the only one
    case 0x06:
    case 0x07:
        scroll(m, r.ah() == 0x06);
        return Call::served;
    case 0x08: {
        int x, y;
        host::conat(x, y);
        r.ax = m.mem.rd16(m.video.vram + ((y - 1) * m.video.cols + (x - 1)) * 2);
        return Call::served;
    }
    case 0x09:
    case 0x0A:
        writechars(m, r.ah() == 0x09);
        return Call::served;
    case 0x0E: {
        char c = (char)r.al();
        host::conout(&c, 1);
        writecursor(m);
        return Call::served;
    }
    case 0x13:
        return writestring(m);
    default:
        return query(m);
    }
}

void videoload(Machine &m) {
    previous = host::conbind(m.mem.base + colour);
    bound = &m;
    m.video.scanlines = 400;
    fields(m, 3);
    m.video.offscreen = m.video.shapehidden = false;
    writecursor(m);
    m.video.lastsync = host::monotonic();
    m.video.pending = false;
    portsreset();
}

bool videosync(Machine &m, bool final) {
    if (!final && !m.video.offscreen)
        writecursor(m);
    // The clock is read at one call in 8 unless video memory waits to be shown: the INTs of
    // a program that makes many calls come a few hundred nanoseconds apart, and a read at
    // each cost a sixth of them; a call that waits shows the screen first anyway.
    if (!final && !m.video.pending && ++m.video.unclocked < 8)
        return false;
    m.video.unclocked = 0;
    int64_t now = host::monotonic();
    if (!final && now - m.video.lastsync < slice)
        return false;
    m.video.lastsync = now;
    m.video.pending = false;
    bool drew = host::consync();
    if (final) {
        host::concursor(true);
        host::conunbind(previous);
        bound = nullptr;
        portsreset();
    }
    return drew;
}

void videoflush() {
    if (bound) {
        bound->video.lastsync = host::monotonic();
        bound->video.pending = false;
        host::consync();
    }
}

bool videowrite(Machine &m, uint32_t) {
    bool first = !m.video.pending;
    m.video.pending = true;
    return first;
}

bool videoblock(Machine &m) {
    if (m.video.pending)
        videosync(m, false);
    return m.video.pending;
}

} // namespace dos::machine
