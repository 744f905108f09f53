// ZOZOROZU: installs TAVRINK 1 version 1.0 for AutoCAD 12 onto the disk the user names.
//
// One fixed sequence: title, destination answer, unpacker, loader file, compiler,
// post-processor, clean-up, completion. No step stops the run; each failure prints one line
// on stderr and is kept, so that the final screen can show it and the exit status tells it.

#include "dos.h"

#include <cctype>
#include <cstdio>
#include <cstring>

char drivedest;
char drivesur[dos::maxpath + 2]; // the source directory and its separator
char command[dos::maxpath + 2 + 11];
char lsp1[28];

// The run's exit status: 0 when the installation went through, 1 when a step of it failed,
// 2 when it could not begin (the platform's setup status).
enum { installed = 0, stepfailed = 1, notbegun = 2 };

static char errs[2048]; // the run's error lines, each ended by a line feed
static int runstatus = installed;

// ---- Failures -------------------------------------------------------------------------------

// An error line holds a path of up to dos::maxpath + 11 characters and a short reason.
enum { linesize = 400 };

// The one way a failure is told: the line "Error : what: why", formatted once, goes to stderr
// at once and is kept for the final screen; the exit status tells of it too.
static void report(const char *what, const char *why) {
    char line[linesize];
    std::snprintf(line, sizeof line, "Error : %s: %s", what, why);
    std::fprintf(stderr, "%s\n", line);
    if (std::strlen(errs) + std::strlen(line) + 1 < sizeof errs) {
        std::strcat(errs, line);
        std::strcat(errs, "\n");
    }
    runstatus = stepfailed;
}

// A failed platform operation: the reason is the message of its error number.
static void fail(const char *what) {
    report(what, dos::errtext(dos::errnum));
}

// ---- Screen and sound cues ------------------------------------------------------------------

static void chime() {
    dos::sound(600);
    dos::delay(200);
    dos::sound(800);
    dos::delay(200);
    dos::sound(1000);
    dos::delay(200);
}

static void titlescreen() {
    dos::textcolor(14);
    dos::textbackground(1);
    dos::clrscr();
    dos::gotoxy(1, 2);
    dos::textcolor(0);
    dos::textbackground(15);
    dos::clreol();
    dos::gotoxy(10, 2);
    dos::cprintf("\x83\x85\x8b\x8c\x80\x90 \x93\xe1\xe2\xa0\xad\xae\xa2\xaa\xa0 "
                 "\xaf\xe0\xae\xa3\xe0\xa0\xac\xac\xeb TAVRINK 1.  \x82\xa5\xe0\xe1\xa8\xef "
                 "1.0 \xa4\xab\xef AutoCAD 12");
    dos::delay(500);
    chime();
    dos::nosound();
    dos::textcolor(14);
    dos::textbackground(1);
    chime();
    dos::nosound();
}

static void destprompt() {
    dos::gotoxy(20, 15);
    dos::cprintf("\x84\xa8\xe1\xaa \xad\xa0\xa7\xad\xa0\xe7\xa5\xad\xa8\xef : ");
}

static void workscreen() {
    dos::textcolor(143);
    dos::textbackground(0);
    dos::clrscr();
}

// The run's error lines again, from the top left, once the work screen is wiped.
static void showerrors() {
    char line[linesize];
    const char *p = errs;
    int row = 1;
    while (*p != '\0' && row <= 25) {
        int n = (int)(std::strchr(p, '\n') - p);
        std::memcpy(line, p, n);
        line[n] = '\0';
        dos::gotoxy(1, row);
        dos::cprintf("%s", line);
        row += 1 + (n > 0 ? (n - 1) / 80 : 0); // a long line goes on in the rows below
        p += n + 1;
    }
    dos::gotoxy(1, row);
}

static void donescreen() {
    if (runstatus != installed) {
        dos::textcolor(15);
        dos::textbackground(0);
        dos::clrscr();
        showerrors();
        return;
    }
    dos::clrscr();
    dos::gotoxy(30, 12);
    dos::cprintf("\x93\xe1\xe2\xa0\xad\xae\xa2\xaa\xa0 \xa7\xa0\xa2\xa5p\xe8\xa5\xad\xa0");
    chime();
    chime();
    dos::nosound();
    dos::textcolor(15);
    dos::textbackground(0);
    dos::clrscr();
}

// ---- Child programs -------------------------------------------------------------------------

// A child's exit status: its exit code in the low byte, how it ended in the next.
enum { endednormally = 0, endedbyctrlc = 1, endedabnormally = 2 };

static int howended(int status) {
    return (status >> 8) & 0xFF;
}

static int exitcode(int status) {
    return status & 0xFF;
}

static void runtool(const char *name, const char *a1, const char *a2, const char *a3 = nullptr,
                    const char *a4 = nullptr) {
    int status = dos::spawnlp(dos::P_WAIT, name, name, a1, a2, a3, a4, nullptr);
    if (status == -1) {
        fail("");
        return;
    }
    char why[80];
    if (howended(status) == endedbyctrlc)
        std::snprintf(why, sizeof why, "ended by Ctrl-C");
    else if (howended(status) == endedabnormally && *dos::endreason() != '\0')
        std::snprintf(why, sizeof why, "%s", dos::endreason());
    else if (howended(status) != endednormally)
        std::snprintf(why, sizeof why, "ended abnormally");
    else if (exitcode(status) != 0)
        std::snprintf(why, sizeof why, "exit code %d", exitcode(status));
    else
        return;
    report(name, why);
}

static void removetools() {
    dos::remove("put-kelm.lsp");
    dos::remove("vizav.exe");
    dos::remove("vizav.mid");
    dos::remove("vizav.ini");
    dos::remove("zovo_d.exe");
}

// ---- Loader file ----------------------------------------------------------------------------

// Written with the letter of the disk the installation went onto.
static void writeloader() {
    char letter = (char)('A' + dos::getdisk());
    std::strcat(lsp1, "\\TAVRINK1\\");
    std::strcat(lsp1, "put-kelm.lsp");
    dos::ofstream a(lsp1);
    a.write("(defun put-kelm ()(setq put00 ", 30);
    a << '"' << letter << ":" << '"' << ")" << dos::endl;
    a << "(setq put (strcat put00 " << '"' << "\\\\TAVRINK1\\\\" << '"' << "))" << dos::endl;
    a.write("(setq fl (strcat put ", 21);
    a << '"' << "kelm0.bi4" << '"' << "))" << dos::endl;
    a.write("(if (not kelm0)(load fl))(kelm0)(setq kelm0 nil)(gc)", 52);
    a.write("(princ))", 8);
    a.close();
    if (a.fail())
        fail(lsp1);
}

// ---- The run --------------------------------------------------------------------------------

int main() {
    char command1[21];
    char command2[15];
    int n;

    titlescreen();

    int source = dos::getcwd(drivesur, sizeof drivesur - 1) != nullptr;
    if (!source)
        fail("source directory");
    n = (int)std::strlen(drivesur);
    if (n > 3)
        std::strcat(drivesur, "\\");
    std::sprintf(command, "%s%s", drivesur, "zedezur.exe");

    destprompt();
    dos::cin.get(drivedest);
    if (dos::cin.eof()) {
        // No answer at all names no disk: installing onto the current one, the
        // distribution's own, was never asked for.
        report("destination disk", "end of input");
        return notbegun;
    }
    drivedest = (char)std::toupper((unsigned char)drivedest);
    dos::setdisk(drivedest - 65);
    dos::chdir("\\");

    workscreen();
    if (source)
        runtool(command, "-ghr", "-y");
    writeloader();

    if (dos::chdir("TAVRINK1") == 0) {
        std::memset(command1, 0, sizeof command1);
        std::strcat(command1, "vizav");
        std::memset(command2, 0, sizeof command2);
        std::strcat(command2, "zovo_d");
        runtool(command1, "-e", "put-kelm.lsp");
        runtool(command2, "put-kelm.bi4", "30", "12", "97");
        removetools();
    } else {
        fail("TAVRINK1");
    }
    dos::chdir("\\");

    donescreen();
    return runstatus;
}
