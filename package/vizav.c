/* VIZAV: the AutoLISP compiler of TAVRINK 1.
 *
 *   vizav -e FILE.lsp
 *
 * Compiles FILE.lsp into FILE.bi4 beside it (format.h): comments are dropped, blanks
 * squeezed, the symbols listed in vizav.mid become one-byte tokens, and the result is
 * scrambled with the key from vizav.ini. Both companions are looked for beside the program,
 * then in the current directory. A source whose parentheses or strings do not close is
 * refused, as the CAD system would refuse to load it.
 *
 * The source is compiled twice: once to check it and to learn the header's length and
 * checksum, once into the file; so only the source is held in memory.
 */
#include "format.h"
#include "os.h"

#include <stdio.h>
#include <string.h>

#define SOURCE_SIZE 24576
#define TEXT_SIZE 4096
#define PATH_SIZE 260
#define MAX_SYMBOLS 128 /* token bytes 0x80 to 0xFF */
#define SYMBOL_SIZE 32
#define KEY_SIZE 64
#define MAX_DEPTH 256

/* Token bytes are 0x80 and up; a literal byte from 0x7F up is written after an 0x7F. */
#define ESCAPE 0x7F

static char source[SOURCE_SIZE];
static unsigned length;
static char text[TEXT_SIZE]; /* a companion file */
static char symbols[MAX_SYMBOLS][SYMBOL_SIZE];
static int nsymbols;
static char key[KEY_SIZE];
static unsigned keylen;
static char why[80]; /* the reason of a failure that needs words of its own */

/* Where the compiled body goes: counted and summed, and written when fd is a file. */
static struct {
    int fd;
    unsigned long n, sum;
    int last; /* the last byte before scrambling, -1 at the start */
    int failed;
    unsigned used;
    char buf[512];
} body;

static int fail(const char *what, const char *reason) {
    fprintf(stderr, "vizav: %s: %s\n", what, reason);
    return 1;
}

/* Into buf, a whole file of at most size bytes; "" or why not. */
static const char *read_file(const char *path, char *buf, unsigned size, unsigned *got) {
    int fd = os_open(path, OS_READ, 0), n = 0;
    char extra;
    *got = 0;
    if (fd < 0)
        return os_why();
    while (*got < size && (n = os_read(fd, buf + *got, size - *got)) > 0)
        *got += n;
    /* One byte more tells a file that fills the buffer from one that does not fit. */
    if (n > 0 && os_read(fd, &extra, 1) > 0)
        n = -2;
    os_close(fd);
    return n == -2 ? "too large" : n < 0 ? os_why() : "";
}

/* A companion file, into text: beside the program first, so that an installed vizav uses its
 * own. "" or why not. */
static const char *companion(const char *name, unsigned *got) {
    char path[PATH_SIZE];
    const char *reason;
    unsigned cut = 0, i;
    if (os_self(path, sizeof path - 13) == 0) {
        for (i = 0; path[i]; i++)
            if (os_is_sep(path[i]))
                cut = i + 1;
        strcpy(path + cut, name);
        if (*read_file(path, text, sizeof text, got) == '\0')
            return "";
    }
    if (*(reason = read_file(name, text, sizeof text, got)) == '\0')
        return "";
    sprintf(why, "companion file %s: %s", name, reason);
    return why;
}

static int blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/* The next line of text[*at..end] that says something: its start and length, without blanks
 * around, skipping ';' comments. 0 when the text is done. */
static int next_line(unsigned *at, unsigned end, const char **line, unsigned *n) {
    unsigned b, e;
    while (*at < end) {
        for (e = *at; e < end && text[e] != '\n'; e++)
            ;
        for (b = *at; b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r'); b++)
            ;
        *at = e + 1;
        while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r'))
            e--;
        if (e > b && text[b] != ';') {
            *line = text + b;
            *n = e - b;
            return 1;
        }
    }
    return 0;
}

/* The scrambling key: the value of the last key= line of vizav.ini. "" or what is wrong. */
static const char *read_key(unsigned size) {
    const char *line, *eq;
    unsigned at = 0, n, b, e;
    while (next_line(&at, size, &line, &n)) {
        for (eq = line; eq < line + n && *eq != '='; eq++)
            ;
        for (e = eq - line; e > 0 && (line[e - 1] == ' ' || line[e - 1] == '\t'); e--)
            ;
        if (eq == line + n || e != 3 || fmt_lower(line[0]) != 'k' || fmt_lower(line[1]) != 'e' ||
            fmt_lower(line[2]) != 'y')
            continue;
        for (b = eq - line + 1; b < n && (line[b] == ' ' || line[b] == '\t'); b++)
            ;
        if (n - b >= KEY_SIZE)
            return "vizav.ini: the key is longer than 63 characters";
        memcpy(key, line + b, n - b);
        keylen = n - b;
    }
    return keylen == 0 ? "vizav.ini has no key" : "";
}

/* The token table: one symbol a line in vizav.mid, in token order. "" or what is wrong. */
static const char *read_symbols(unsigned size) {
    const char *line;
    unsigned at = 0, n, i;
    while (next_line(&at, size, &line, &n)) {
        if (nsymbols == MAX_SYMBOLS)
            return "vizav.mid holds more than 128 symbols";
        if (n >= SYMBOL_SIZE)
            return "vizav.mid: a symbol is longer than 31 characters";
        for (i = 0; i < n; i++)
            symbols[nsymbols][i] = (char)fmt_lower(line[i]);
        symbols[nsymbols++][n] = '\0';
    }
    return "";
}

static void flush(void) {
    if (body.fd >= 0 && body.used > 0 && !body.failed && os_write(body.fd, body.buf, body.used) < 0)
        body.failed = 1;
    body.used = 0;
}

/* One byte of the body, scrambled with the key. Not protection: it only keeps the source
 * from being read off the file at a glance. */
static void put(int c) {
    char s = (char)(c ^ key[body.n % keylen]);
    body.sum = fmt_sum(body.sum, &s, 1);
    body.n++;
    body.last = c & 0xFF;
    if (body.fd < 0)
        return;
    body.buf[body.used++] = s;
    if (body.used == sizeof body.buf)
        flush();
}

/* A byte of the source as it stands: one from 0x7F up goes after an escape. */
static void plain(int c) {
    if (c >= ESCAPE)
        put(ESCAPE);
    put(c);
}

static int atom_char(int c) {
    return c > ' ' && c != '(' && c != ')' && c != '"' && c != ';' && c != '\'';
}

/* What a blank stands between to keep two atoms apart: an atom's or a string's character. */
static int separated(int c) {
    return c != '(' && c != ')' && c != '\'';
}

/* An atom of n bytes at word. Symbols are case-blind, as the CAD system reads them. */
static void atom(const char *word, unsigned n) {
    char low[SYMBOL_SIZE];
    unsigned i;
    int t;
    if (n < SYMBOL_SIZE) {
        for (i = 0; i < n; i++)
            low[i] = (char)fmt_lower((unsigned char)word[i]);
        low[n] = '\0';
        for (t = 0; t < nsymbols; t++)
            if (strcmp(symbols[t], low) == 0) {
                put(0x80 + t);
                return;
            }
    }
    for (i = 0; i < n; i++)
        plain(fmt_lower((unsigned char)word[i]));
}

/* The index just past the string that opens at source[at], or 0 if it never closes. */
static unsigned string_end(unsigned at) {
    unsigned i;
    for (i = at + 1; i < length; i++) {
        if (source[i] == '\\')
            i++;
        else if (source[i] == '"')
            return i + 1;
    }
    return 0;
}

static const char *at_line(int line, const char *what) {
    sprintf(why, "line %d: %s", line, what);
    return why;
}

/* The source compiled into the body; "" or what is wrong with it. */
static const char *compile(void) {
    static int opened[MAX_DEPTH]; /* the line of each ( not closed yet */
    int depth = 0, line = 1, gap = 0, c;
    unsigned at = 0, end, i;
    while (at < length) {
        c = (unsigned char)source[at];
        if (c == ';') {
            while (at < length && source[at] != '\n')
                at++;
            continue;
        }
        if (blank(c)) {
            gap = 1;
            line += c == '\n';
            at++;
            continue;
        }
        /* A blank only matters between two atoms (a string counts as one). */
        if (gap && body.last >= 0 && separated(body.last) && separated(c))
            put(' ');
        gap = 0;
        end = at + 1;
        if (c == '"') {
            if ((end = string_end(at)) == 0)
                return at_line(line, "a string is never closed");
            for (i = at; i < end; i++) {
                plain((unsigned char)source[i]);
                line += source[i] == '\n';
            }
        } else if (c == '(') {
            if (depth == MAX_DEPTH)
                return at_line(line, "parentheses nested too deeply");
            opened[depth++] = line;
            put(c);
        } else if (c == ')') {
            if (depth == 0)
                return at_line(line, "a ) closes nothing");
            depth--;
            put(c);
        } else if (c == '\'') {
            put(c);
        } else {
            while (end < length && atom_char((unsigned char)source[end]))
                end++;
            atom(source + at, end - at);
        }
        at = end;
    }
    return depth > 0 ? at_line(opened[depth - 1], "a ( is never closed") : "";
}

/* Starts the body afresh, into fd or only counted when fd is -1. */
static void begin(int fd) {
    body.fd = fd;
    body.n = 0;
    body.sum = SUM_START;
    body.last = -1;
    body.failed = 0;
    body.used = 0;
}

/* The header for the body compiled from the file named name. */
static void header(char *h, const char *name) {
    unsigned i;
    memset(h, 0, BI4_HEADER);
    memcpy(h, BI4_MAGIC, 8);
    fmt_put32(h + 12, body.n);
    fmt_put32(h + 16, body.sum);
    for (i = 0; i < BI4_NAME_SIZE && name[i]; i++)
        h[BI4_NAME + i] = (char)fmt_upper((unsigned char)name[i]);
}

/* Writes target: the header, then the body compiled again. "" or why not. */
static const char *write_target(const char *target, const char *name) {
    char h[BI4_HEADER];
    const char *reason = "";
    int fd;
    header(h, name);
    if ((fd = os_open(target, OS_CREATE, 0)) < 0)
        return os_why();
    begin(fd);
    if (os_write(fd, h, sizeof h) < 0)
        body.failed = 1;
    else
        compile();
    flush();
    if (body.failed)
        reason = os_why();
    if (os_close(fd) < 0 && *reason == '\0')
        reason = os_why();
    if (*reason != '\0')
        os_remove(target);
    return reason;
}

int main(int argc, char **argv) {
    char target[PATH_SIZE];
    const char *reason, *name, *dot = NULL;
    unsigned size, i;
    if (argc != 3 || strcmp(argv[1], "-e") != 0) {
        fprintf(stderr, "usage: vizav -e FILE.lsp\n");
        return 1;
    }
    if (*(reason = companion("vizav.ini", &size)) != '\0' || *(reason = read_key(size)) != '\0' ||
        *(reason = companion("vizav.mid", &size)) != '\0' || *(reason = read_symbols(size)) != '\0')
        return fail("cannot compile", reason);

    /* FILE.bi4 beside FILE.lsp: the source's extension, if its name has one, gives way. */
    name = argv[2];
    for (i = 0; argv[2][i]; i++)
        if (os_is_sep(argv[2][i]))
            name = argv[2] + i + 1;
    for (i = 1; name[0] && name[i]; i++)
        if (name[i] == '.')
            dot = name + i;
    if (dot && fmt_lower(dot[1]) == 'b' && fmt_lower(dot[2]) == 'i' && dot[3] == '4' &&
        dot[4] == '\0')
        return fail(argv[2], "is compiled already");
    if (strlen(argv[2]) + 5 > sizeof target)
        return fail(argv[2], "name too long");
    i = dot ? (unsigned)(dot - argv[2]) : strlen(argv[2]);
    memcpy(target, argv[2], i);
    strcpy(target + i, ".bi4");

    if (*(reason = read_file(argv[2], source, sizeof source, &length)) != '\0')
        return fail(argv[2], reason);
    begin(-1);
    if (*(reason = compile()) != '\0')
        return fail(argv[2], reason);
    if (*(reason = write_target(target, name)) != '\0')
        return fail(target, reason);
    printf("vizav: %s compiled into %s (%lu bytes)\n", argv[2], target,
           (unsigned long)BI4_HEADER + body.n);
    return 0;
}
