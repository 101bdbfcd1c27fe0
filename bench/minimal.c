/* The least a program can do for a normal run: read the clock, write the
 * four lines of MORVIK.BAT and show the banner and the command. The yardstick
 * for the whole-process benchmark. */
#include <stdio.h>
#include <time.h>

int main(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    time_t t = now.tv_sec + (now.tv_nsec >= 500000000L) + 1;
    struct tm local;
    localtime_r(&t, &local);
    char stamp[13];
    snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d%02d", local.tm_year % 100,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    FILE* f = fopen("MORVIK.BAT", "wb");
    if (!f) return 1;
    fprintf(f, ": MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM4: 9600,N,8,1 > NUL\r\n"
               "ECHO \b\b\b\b\bDAY %s > COM4:\r\n", stamp);
    if (fclose(f) != 0) return 1;
    printf("\r\nMorvik Time Set Utility\r\nBy Quendrel  Ver 1.3a\r\n"
           "Sending Command:  DAY %s\r\n\r\n", stamp);
    return 0;
}
