/* ZOVO_D: the release stamp of TAVRINK 1.
 *
 *   zovo_d FILE.bi4 DAY MONTH YEAR
 *
 * Writes the release date into the header of a file that vizav compiled (format.h), in
 * place; the year has two digits, as the package's other dates. A file that is not a whole
 * compiled file, or a date that is no date, is refused and the file stays as it was.
 */
#include "format.h"
#include "os.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fail(const char *what, const char *why) {
    fprintf(stderr, "zovo_d: %s: %s\n", what, why);
    return 1;
}

/* A number of one or two decimal digits from lo to hi, or -1. */
static int number(const char *text, int lo, int hi) {
    unsigned n = strlen(text);
    int v;
    if (n < 1 || n > 2 || strspn(text, "0123456789") != n)
        return -1;
    v = atoi(text);
    return v >= lo && v <= hi ? v : -1;
}

/* Two-digit years lie within one century, where every fourth year is a leap year. */
static int days_in(int month, int year) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && year % 4 == 0 ? 29 : days[month - 1];
}

/* "" when the file at fd is a whole compiled file; else why it is not. */
static const char *check(int fd) {
    char head[BI4_HEADER], buf[512];
    unsigned long size = 0, sum = SUM_START;
    int n = 1, got = 0;
    while (got < BI4_HEADER && (n = os_read(fd, head + got, BI4_HEADER - got)) > 0)
        got += n;
    if (n < 0)
        return os_why();
    if (got < BI4_HEADER || memcmp(head, BI4_MAGIC, 8) != 0)
        return "not a compiled file";
    while ((n = os_read(fd, buf, sizeof buf)) > 0) {
        size += (unsigned)n;
        sum = fmt_sum(sum, buf, (unsigned)n);
    }
    if (n < 0)
        return os_why();
    if (size != fmt_get32(head + 12) || sum != fmt_get32(head + 16))
        return "compiled file is damaged";
    return "";
}

/* The date into the header of file; "" or why not. */
static const char *stamp(const char *file, const char *date) {
    const char *why = "";
    int fd = os_open(file, OS_WRITE, 0);
    if (fd < 0)
        return os_why();
    if (os_seek(fd, (long)BI4_DATE, 0) != BI4_DATE || os_write(fd, date, 3) < 0)
        why = os_why();
    if (os_close(fd) < 0 && *why == '\0')
        why = os_why();
    return why;
}

int main(int argc, char **argv) {
    char date[3];
    const char *why;
    int day = -1, month, year, fd;
    if (argc != 5) {
        fprintf(stderr, "usage: zovo_d FILE.bi4 DAY MONTH YEAR\n");
        return 1;
    }
    month = number(argv[3], 1, 12);
    year = number(argv[4], 0, 99);
    if (month > 0 && year >= 0)
        day = number(argv[2], 1, days_in(month, year));
    if (day < 0) {
        fprintf(stderr, "zovo_d: %s.%s.%s: not a date\n", argv[2], argv[3], argv[4]);
        return 1;
    }

    if ((fd = os_open(argv[1], OS_READ, 0)) < 0)
        return fail(argv[1], os_why());
    why = check(fd);
    os_close(fd);
    if (*why != '\0')
        return fail(argv[1], why);

    date[0] = (char)day;
    date[1] = (char)month;
    date[2] = (char)year;
    if (*(why = stamp(argv[1], date)) != '\0')
        return fail(argv[1], why);
    printf("zovo_d: %s released %02d.%02d.%02d\n", argv[1], day, month, year);
    return 0;
}
