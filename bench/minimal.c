/* The least a program can do for a normal run: read the five settings from
 * TNC.INI, read the clock, write the four lines of MORVIK.BAT to a temporary
 * file beside it and rename that over MORVIK.BAT, and show the banner and
 * the command. The yardstick for the whole-process benchmark; it keeps the
 * first 1, 4, 1, 1 and 1 characters of the five lines and does none of the
 * checks a real run does. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(void) {
    static const size_t keep[5] = {1, 4, 1, 1, 1};
    char settings[5][8];
    FILE* in = fopen("TNC.INI", "rb");
    if (!in)
        return 1;
    for (int i = 0; i < 5; ++i) {
        char line[256];
        if (!fgets(line, sizeof line, in))
            return 1;
        size_t n = strcspn(line, "\r\n");
        if (n > keep[i])
            n = keep[i];
        while (n > 0 && line[n - 1] == ' ')
            --n;
        memcpy(settings[i], line, n);
        settings[i][n] = '\0';
    }
    fclose(in);

    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    time_t t = now.tv_sec + (now.tv_nsec >= 500000000L) + 1;
    struct tm local;
    localtime_r(&t, &local);
    char stamp[64]; /* room for any int the compiler imagines */
    snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d%02d", local.tm_year % 100, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);

    char temporary[64];
    snprintf(temporary, sizeof temporary, "MORVIK.BAT.%ld.tmp", (long)getpid());
    FILE* f = fopen(temporary, "wbx");
    if (!f)
        return 1;
    fprintf(f,
            ": MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM%s: %s,%s,%s,%s > NUL\r\n"
            "ECHO \b\b\b\b\bDAY %s > COM%s:\r\n",
            settings[0], settings[1], settings[2], settings[3], settings[4], stamp, settings[0]);
    if (fclose(f) != 0 || rename(temporary, "MORVIK.BAT") != 0)
        return 1;
    printf(
        "\r\nMorvik Time Set Utility\r\nBy Quendrel  Ver " MORVIK_VERSION_TEXT "\r\n"
        "Sending Command:  DAY %s\r\n\r\n",
        stamp);
    return 0;
}
