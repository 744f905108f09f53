// ZOVO_D: the release stamp of TAVRINK 1.
//
//   zovo_d FILE.bi4 DAY MONTH YEAR
//
// Writes the release date into the header of a file that vizav compiled (bi4.h), in place;
// the year has two digits, as the package's other dates. A file that is not a whole compiled
// file, or a date that is no date, is refused and the file stays as it was.

#include "bi4.h"
#include "io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

int fail(const std::string &what, const std::string &why) {
    std::fprintf(stderr, "zovo_d: %s: %s\n", what.c_str(), why.c_str());
    return 1;
}

// A number of one or two decimal digits from lo to hi, or -1.
int number(const char *text, int lo, int hi) {
    std::size_t n = std::strlen(text);
    if (n < 1 || n > 2 || std::strspn(text, "0123456789") != n)
        return -1;
    int v = std::atoi(text);
    return v >= lo && v <= hi ? v : -1;
}

// Two-digit years lie within one century, where every fourth year is a leap year.
int days_in(int month, int year) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && year % 4 == 0 ? 29 : days[month - 1];
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: zovo_d FILE.bi4 DAY MONTH YEAR\n");
        return 1;
    }
    int month = number(argv[3], 1, 12);
    int year = number(argv[4], 0, 99);
    int day = month < 0 || year < 0 ? -1 : number(argv[2], 1, days_in(month, year));
    if (day < 0)
        return fail(std::string(argv[2]) + "." + argv[3] + "." + argv[4], "not a date");

    std::string file, why;
    if (why = io::read_file(argv[1], file); why.empty())
        why = bi4::check(file);
    if (!why.empty())
        return fail(argv[1], why);

    const char date[3] = {static_cast<char>(day), static_cast<char>(month),
                          static_cast<char>(year)};
    int fd = ::open(argv[1], O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0 && ::pwrite(fd, date, sizeof date, bi4::date_at) == sizeof date;
    int err = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok)
        return fail(argv[1], std::strerror(err));
    std::printf("zovo_d: %s released %02d.%02d.%02d\n", argv[1], day, month, year);
    return 0;
}
