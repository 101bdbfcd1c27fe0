/* Measures how close to its moment morvik-send delivers the CR, over many
 * runs: each run writes MORVIK.BAT for a moment a little ahead, starts
 * morvik-send with a pseudo-terminal's far end as the device and notes, on
 * the realtime clock, when the CR arrives at the near end. A pseudo-terminal
 * has no transmission time, so the CR arrives when a serial line would start
 * sending it: the error is that arrival less (the moment less the line's
 * time to the end of the CR).
 *
 * Usage: send_timing RUNS MORVIK_SEND [SETTINGS]
 *   SETTINGS as in the MODE line, default 9600,N,8,1.
 *   The time zone is UTC for the run (TZ=UTC in morvik-send's environment).
 *
 * The near end answers the CR with the TNC's prompt, so that morvik-send,
 * which listens for the TNC after the line, ends at once.
 *
 * Output: one line per run, "run I error_us E", then
 *   summary runs N min_us A median_us M p95_us P max_us B max_abs_us C fresh F
 *           reader R handover_p95_us H handover_max_us K
 * (p95 of the error's size; F runs went with a fresh stamp, their error
 * taken against its moment; R "real-time" or "normal", the reader's
 * priority; H and K the size of the hand-over's error as morvik-send
 * reports it, to 0.1 ms).
 * Exit status 0 when every run sent its line, 1 otherwise. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <stdint.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double wall_now(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* Runs whose file's moment was missed and that went with a fresh stamp. */
static int fresh_stamps = 0;

/* The hand-over's error of the last run as morvik-send reports it (when the
 * write that took the last byte began, against the planned instant), in
 * seconds: what the sender did, without the pseudo-terminal's own delivery
 * (its worker thread runs at normal priority). */
static double reported = 0;

/* The hand-over's offset from the moment in morvik-send's report, "last
 * byte handed over 22.8 ms before 14:25:38", in seconds; 1e9 when none. */
static double handover_offset(const char* report) {
    const char* at = strstr(report, "last byte handed over ");
    double value = 0;
    char unit[8] = "";
    char side[8] = "";
    if (at == NULL || sscanf(at + 22, "%lf %7s %7s", &value, unit, side) != 3) {
        return 1e9;
    }
    value /= strcmp(unit, "ms") == 0 ? 1000.0 : 1.0;
    return strcmp(side, "before") == 0 ? -value : value;
}

static int compare(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

/* The line's time to the end of the CR: 22 characters of 1 start bit, the
 * data bits, a parity bit unless N and the stop bits. */
static double line_time(const char* settings) {
    int speed = 0, data = 0, stop = 0;
    char parity = 'N';
    if (sscanf(settings, "%d ,%c,%d,%d", &speed, &parity, &data, &stop) != 4 || speed <= 0) {
        return -1;
    }
    const int bits = 1 + data + (parity == 'N' || parity == 'n' ? 0 : 1) + stop;
    return 22.0 * bits / speed;
}

/* One run: the error in seconds, or a value above 1e9 when it failed. */
static double one_run(const char* sender, const char* settings, double lead) {
    int master = -1, slave = -1;
    char path[128];
    if (openpty(&master, &slave, NULL, NULL, NULL) != 0 || ttyname_r(slave, path, sizeof path)) {
        perror("openpty");
        return 2e9;
    }
    char directory[] = "/tmp/morvik-send-timing-XXXXXX";
    if (mkdtemp(directory) == NULL) {
        perror("mkdtemp");
        return 2e9;
    }
    /* The next whole second at least 300 ms beyond the line's time. */
    const time_t target = (time_t)(wall_now() + lead + 0.3) + 1;
    struct tm fields;
    gmtime_r(&target, &fields);
    char file[256];
    snprintf(file, sizeof file, "%s/MORVIK.BAT", directory);
    FILE* out = fopen(file, "wb");
    if (out == NULL) {
        perror(file);
        return 2e9;
    }
    fprintf(out,
            ": MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM1: %s > NUL\r\n"
            "ECHO \b\b\b\b\bDAY %02d%02d%02d%02d%02d%02d > COM1:\r\n",
            settings, fields.tm_year % 100, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
            fields.tm_min, fields.tm_sec);
    fclose(out);

    const pid_t pid = fork();
    if (pid == 0) {
        close(master);
        close(slave);
        if (chdir(directory) != 0) {
            _exit(127);
        }
        const int null = open("/dev/null", O_RDWR);
        const int report = open("report", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, 0);
        dup2(report, 1);
        char* const argv[] = {(char*)sender, path, NULL};
        char* const env[] = {"TZ=UTC", "PATH=/usr/bin:/bin", NULL};
        execve(sender, argv, env);
        _exit(127);
    }

    double arrived = 0;
    const double give_up = wall_now() + 5;
    char buffer[256];
    char line[256];
    size_t length = 0;
    while (arrived == 0 && wall_now() < give_up) {
        struct pollfd wait = {master, POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) {
            continue;
        }
        const ssize_t count = read(master, buffer, sizeof buffer);
        const double now = wall_now();
        if (count > 0 && length + (size_t)count < sizeof line) {
            memcpy(line + length, buffer, (size_t)count);
            length += (size_t)count;
        }
        if (count > 0 && memchr(buffer, '\r', (size_t)count) != NULL) {
            arrived = now;
            const char prompt[] = "\r\ncmd:";
            if (write(master, prompt, sizeof prompt - 1) < 0) {
                perror("write");
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    close(slave);
    char report_file[300];
    snprintf(report_file, sizeof report_file, "%s/report", directory);
    char report[4096] = "";
    FILE* shown = fopen(report_file, "rb");
    if (shown != NULL) {
        report[fread(report, 1, sizeof report - 1, shown)] = '\0';
        fclose(shown);
    }
    unlink(report_file);
    unlink(file);
    rmdir(directory);
    const double offset = handover_offset(report);
    if (offset > 1e8) {
        fprintf(stderr, "no hand-over in the report: %s\n", report);
        return 2e9;
    }
    reported = offset + lead;
    if (arrived == 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "run failed: status %d\n", status);
        return 2e9;
    }
    /* The moment the stamp the device got names: the file's, or the fresh
     * one that replaced it when the file's could no longer be met. */
    line[length] = '\0';
    const char* day = strstr(line, "DAY ");
    struct tm got = {0};
    if (day == NULL || sscanf(day + 4, "%2d%2d%2d%2d%2d%2d", &got.tm_year, &got.tm_mon,
                              &got.tm_mday, &got.tm_hour, &got.tm_min, &got.tm_sec) != 6) {
        fprintf(stderr, "no stamp in what arrived\n");
        return 2e9;
    }
    got.tm_year += 100;
    got.tm_mon -= 1;
    const time_t moment = timegm(&got);
    if (moment != target) {
        ++fresh_stamps;
    }
    return arrived - ((double)moment - lead);
}

/* The harness stands for the TNC, and its wake-ups under load must not count
 * as morvik-send's lateness: it reads at real-time priority 2, above the
 * sender's 1, where it may (root, RLIMIT_RTPRIO), its children starting at
 * normal priority; else it asks the scheduler for short slices, as
 * morvik-send does (Linux 6.12 and later; elsewhere nothing changes).
 * Returns whether it reads at real-time priority. */
static int read_promptly(void) {
    struct {
        uint32_t size, policy;
        uint64_t flags;
        int32_t nice;
        uint32_t priority;
        uint64_t runtime, deadline, period;
    } attributes = {0};
    attributes.size = sizeof attributes;
    attributes.policy = SCHED_FIFO;
    attributes.flags = 0x01; /* SCHED_FLAG_RESET_ON_FORK */
    attributes.priority = 2;
    if (syscall(SYS_sched_setattr, 0, &attributes, 0) == 0) {
        return 1;
    }
    memset(&attributes, 0, sizeof attributes);
    attributes.size = sizeof attributes;
    attributes.runtime = 100000;
    syscall(SYS_sched_setattr, 0, &attributes, 0);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: send_timing RUNS MORVIK_SEND [SETTINGS]\n");
        return 2;
    }
    const int runs = atoi(argv[1]);
    const char* settings = argc > 3 ? argv[3] : "9600,N,8,1";
    const double lead = line_time(settings);
    if (runs < 1 || lead < 0) {
        fprintf(stderr, "usage: send_timing RUNS MORVIK_SEND [SETTINGS]\n");
        return 2;
    }
    const int real_time = read_promptly();
    double* errors = calloc((size_t)runs, sizeof *errors);
    double* sizes = calloc((size_t)runs, sizeof *sizes);
    double* handovers = calloc((size_t)runs, sizeof *handovers);
    double worst = 0;
    for (int i = 0; i < runs; ++i) {
        errors[i] = one_run(argv[2], settings, lead);
        if (errors[i] > 1e9) {
            return 1;
        }
        handovers[i] = reported < 0 ? -reported : reported;
        sizes[i] = errors[i] < 0 ? -errors[i] : errors[i];
        printf("run %d error_us %.0f\n", i + 1, errors[i] * 1e6);
        fflush(stdout);
        if (errors[i] > worst || -errors[i] > worst) {
            worst = errors[i] > 0 ? errors[i] : -errors[i];
        }
    }
    qsort(errors, (size_t)runs, sizeof *errors, compare);
    qsort(sizes, (size_t)runs, sizeof *sizes, compare);
    /* The nearest rank: the smallest size that at least 95 % of the runs keep to. */
    const int rank = (95 * runs + 99) / 100;
    const double p95 = sizes[rank - 1];
    const double median =
        runs % 2 ? errors[runs / 2] : (errors[runs / 2 - 1] + errors[runs / 2]) / 2;
    qsort(handovers, (size_t)runs, sizeof *handovers, compare);
    printf("summary runs %d min_us %.0f median_us %.0f p95_us %.0f max_us %.0f max_abs_us %.0f "
           "fresh %d reader %s handover_p95_us %.0f handover_max_us %.0f\n",
           runs, errors[0] * 1e6, median * 1e6, p95 * 1e6, errors[runs - 1] * 1e6, worst * 1e6,
           fresh_stamps, real_time ? "real-time" : "normal", handovers[rank - 1] * 1e6,
           handovers[runs - 1] * 1e6);
    free(handovers);
    free(errors);
    free(sizes);
    return 0;
}
