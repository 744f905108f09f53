/* Find first (4Eh) and next (4Fh) through the DTA set by 1Ah, for the pattern and the
 * attributes given as arguments: the entries found, sorted by name (the order of a
 * directory's entries is the host's), each with its attribute byte and, for a file, its
 * size (a directory's size is 0 on DOS, the host's size of it under DOSBox). */

#include "cmp.h"
#include <stdlib.h>

static char dta[128];
static char names[40][40];
static char t[40];

/* Insertion sort of the first n names. */
static void sort(int n)
{
    int i, j;
    for (i = 1; i < n; i++) {
        strcpy(t, names[i]);
        for (j = i; j > 0 && strcmp(names[j - 1], t) > 0; j--)
            strcpy(names[j], names[j - 1]);
        strcpy(names[j], t);
    }
}

int main(int argc, char **argv)
{
    int rc, n = 0, i;
    unsigned attr = argc > 2 ? (unsigned)atoi(argv[2]) : 0;
    if (argc < 2)
        return 1;
    dos(0x1A00, 0, 0, (unsigned)dta);
    for (rc = dos(0x4E00, 0, attr, (unsigned)argv[1]); rc >= 0 && n < 40;
         rc = dos(0x4F00, 0, 0, 0)) {
        if (dta[21] & 0x10)
            sprintf(names[n++], "%-12s %02x", dta + 30, dta[21] & 0xff);
        else
            sprintf(names[n++], "%-12s %02x %lu", dta + 30, dta[21] & 0xff,
                    *(unsigned long *)(dta + 26));
    }
    sort(n);
    for (i = 0; i < n; i++)
        printf("%s\n", names[i]);
    printf("found %d, then error %d\n", n, -rc);
    return 0;
}
