/* The lower bound of the installer's cost: the same run with only the system calls it needs.
 * No DOS layer: the screens are bytes made before the run, the disks come straight from
 * DOSDRIVES, the programs are started by their host paths, the answer is the terminal's own
 * line input. What it leaves on disk D and shows on the terminal is what the installer does
 * with DOSSPEAKER=none; bench/cost runs the two side by side.
 *
 *   DOSDRIVES="C=...;D=..." floor     (in the distribution directory, on a terminal)
 */

#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

/* ---- Screens, as the bytes the terminal gets ------------------------------------------ */

#define COLS 80
#define ROWS 25

static const char title[] = "ГЕЛМАР Установка программы TAVRINK 1.  Версия 1.0 для AutoCAD 12";
static const char prompt[] = "Диск назначения : ";
static const char message[] = "Установка завеpшена";

/* Each screen change in one buffer, written at once. */
static char titlescreen[8192], promptscreen[256], workscreen[4096], donescreen[4096],
    endscreen[4096];
static size_t titlelen, promptlen, worklen, donelen, endlen;

/* A clear: every cell a blank in the pen, then the cursor home. */
static size_t clear(char *at, const char *pen) {
    size_t n = (size_t)sprintf(at, "\033[0;%sm\033[H", pen);
    memset(at + n, ' ', COLS * ROWS);
    n += COLS * ROWS;
    return n + (size_t)sprintf(at + n, "\033[H");
}

static void makescreens(void) {
    size_t n = clear(titlescreen, "93;44");
    n += (size_t)sprintf(titlescreen + n, "\033[2;1H\033[0;30;47m");
    memset(titlescreen + n, ' ', COLS);
    n += COLS;
    titlelen = n + (size_t)sprintf(titlescreen + n, "\033[2;10H%s\033[0;93;44m", title);
    promptlen = (size_t)sprintf(promptscreen, "\033[15;20H%s", prompt);
    worklen = clear(workscreen, "5;97;40");
    n = clear(donescreen, "5;97;40");
    donelen = n + (size_t)sprintf(donescreen + n, "\033[12;30H%s", message);
    n = clear(endscreen, "97;40");
    endlen = n + (size_t)sprintf(endscreen + n, "\033[0m");
}

static void show(const char *bytes, size_t n) {
    while (n > 0) {
        ssize_t done = write(1, bytes, n);
        if (done <= 0)
            return;
        bytes += done;
        n -= (size_t)done;
    }
}

/* ---- The clock -------------------------------------------------------------------------- */

static void delay(unsigned ms) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += (long)(ms % 1000) * 1000000;
    if (t.tv_nsec >= 1000000000) {
        t.tv_sec++;
        t.tv_nsec -= 1000000000;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) != 0)
        ;
}

static void chime(void) {
    delay(200);
    delay(200);
    delay(200);
}

/* ---- Disks and programs ------------------------------------------------------------------ */

/* The host directory of disk letter in DOSDRIVES, or NULL. */
static const char *disk(char letter, char *out, size_t size) {
    const char *d = getenv("DOSDRIVES");
    for (const char *p = d; p && *p; p = strchr(p, ';') ? strchr(p, ';') + 1 : NULL) {
        if ((p[0] | 0x20) == (letter | 0x20) && p[1] == '=') {
            size_t n = strcspn(p + 2, ";");
            if (n >= size)
                return NULL;
            memcpy(out, p + 2, n);
            out[n] = '\0';
            return out;
        }
    }
    return NULL;
}

static int run(const char *path, char *const argv[]) {
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, path, NULL, NULL, argv, environ) != 0)
        return -1;
    while (waitpid(pid, &status, 0) < 0)
        ;
    return status;
}

static char loader[] = "(defun put-kelm ()(setq put00 \"D:\")\r\n"
                       "(setq put (strcat put00 \"\\\\TAVRINK1\\\\\"))\r\n"
                       "(setq fl (strcat put \"kelm0.bi4\"))\r\n"
                       "(if (not kelm0)(load fl))(kelm0)(setq kelm0 nil)(gc)(princ))";

int main(void) {
    char source[4096], unpacker[4200], root[4096], answer[256];
    makescreens();

    show(titlescreen, titlelen);
    delay(500);
    chime();
    chime();

    if (!getcwd(source, sizeof source))
        return 1;
    snprintf(unpacker, sizeof unpacker, "%s/zedezur.exe", source);
    show(promptscreen, promptlen);
    ssize_t got = read(0, answer, sizeof answer);
    char letter = got > 0 ? answer[0] : 'C';
    if (!disk(letter, root, sizeof root) || chdir(root) != 0)
        return 1;

    show(workscreen, worklen);
    char *unpack[] = {unpacker, "-ghr", "-y", NULL};
    char *compile[] = {"vizav", "-e", "put-kelm.lsp", NULL};
    char *stamp[] = {"zovo_d", "put-kelm.bi4", "30", "12", "97", NULL};
    int failed = run(unpacker, unpack) != 0;
    int fd =
        open("TAVRINK1/put-kelm.lsp", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    loader[31] = (char)(letter & ~0x20); /* the destination letter */
    failed |= fd < 0 || write(fd, loader, sizeof loader - 1) != (ssize_t)(sizeof loader - 1);
    failed |= fd >= 0 && close(fd) != 0;
    failed |= chdir("TAVRINK1") != 0;
    failed |= run("vizav.exe", compile) != 0;
    failed |= run("zovo_d.exe", stamp) != 0;
    const char *gone[] = {"put-kelm.lsp", "vizav.exe", "vizav.mid", "vizav.ini", "zovo_d.exe"};
    for (int i = 0; i < 5; i++)
        unlink(gone[i]);
    failed |= chdir("..") != 0;

    show(donescreen, donelen);
    chime();
    chime();
    show(endscreen, endlen);
    return failed;
}
