/* Runs programs in alternation, ROUNDS times each, and reports for every
 * program the median wall time and peak resident memory, and for every pair
 * the median of the per-round ratios.
 *
 * Usage: paired_runs ROUNDS WARMUP PROGRAM...
 *   Each PROGRAM runs without arguments in the current directory, with
 *   standard input and output on /dev/null. Every round runs each program once,
 *   starting one program later than the round before, so that no program
 *   always runs first or just after the same neighbour. A program that ends
 *   other than with status 0 stops the measurement.
 *
 * Output, one line each:
 *   program I PATH median_us T min_us T peak_kib M
 *   ratio I J time R memory R      (median over the rounds of I's figure / J's)
 *
 * The wall time spans fork to the end of wait4. Peak memory is the child's
 * ru_maxrss from wait4. The child comes from fork, not vfork or posix_spawn:
 * Linux counts the memory a process held before exec in its peak, and a
 * child sharing this program's memory would be charged all of it. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

struct sample {
    double wall_us;
    double peak_kib;
};

static double now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static struct sample run_once(const char* path) {
    const double start = now_us();
    const pid_t child = fork();
    if (child < 0) {
        perror("fork");
        exit(2);
    }
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) {
            _exit(126);
        }
        close(null);
        execl(path, path, (char*)NULL);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            perror("wait4");
            exit(2);
        }
    }
    const double end = now_us();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s ended with status %d\n", path, status);
        exit(1);
    }
    struct sample s = {end - start, (double)usage.ru_maxrss};
    return s;
}

static int compare(const void* a, const void* b) {
    const double x = *(const double*)a;
    const double y = *(const double*)b;
    return (x > y) - (x < y);
}

static double median(double* values, int count) {
    qsort(values, (size_t)count, sizeof *values, compare);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s ROUNDS WARMUP PROGRAM...\n", argv[0]);
        return 2;
    }
    const int rounds = atoi(argv[1]);
    const int warmup = atoi(argv[2]);
    const int programs = argc - 3;
    char** paths = argv + 3;
    if (rounds < 1 || warmup < 0) {
        fprintf(stderr, "ROUNDS must be at least 1 and WARMUP at least 0\n");
        return 2;
    }
    struct sample* samples = calloc((size_t)(rounds * programs), sizeof *samples);
    double* scratch = calloc((size_t)rounds, sizeof *scratch);
    if (!samples || !scratch) {
        perror("calloc");
        return 2;
    }
    for (int round = -warmup; round < rounds; ++round) {
        for (int k = 0; k < programs; ++k) {
            const int p = ((round % programs + programs) % programs + k) % programs;
            const struct sample s = run_once(paths[p]);
            if (round >= 0) {
                samples[round * programs + p] = s;
            }
        }
    }
    for (int p = 0; p < programs; ++p) {
        for (int r = 0; r < rounds; ++r) {
            scratch[r] = samples[r * programs + p].wall_us;
        }
        const double wall = median(scratch, rounds);
        const double fastest = scratch[0];
        for (int r = 0; r < rounds; ++r) {
            scratch[r] = samples[r * programs + p].peak_kib;
        }
        printf("program %d %s median_us %.1f min_us %.1f peak_kib %.0f\n", p, paths[p], wall,
               fastest, median(scratch, rounds));
    }
    for (int i = 0; i < programs; ++i) {
        for (int j = 0; j < programs; ++j) {
            if (i == j) {
                continue;
            }
            for (int r = 0; r < rounds; ++r) {
                scratch[r] = samples[r * programs + i].wall_us / samples[r * programs + j].wall_us;
            }
            const double time_ratio = median(scratch, rounds);
            for (int r = 0; r < rounds; ++r) {
                scratch[r] =
                    samples[r * programs + i].peak_kib / samples[r * programs + j].peak_kib;
            }
            printf("ratio %d %d time %.3f memory %.3f\n", i, j, time_ratio,
                   median(scratch, rounds));
        }
    }
    free(samples);
    free(scratch);
    return 0;
}
