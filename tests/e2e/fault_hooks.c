/* Preloaded into morvik and morvik-send (LD_PRELOAD) by the fault tests,
 * to meet them at a moment that no outside event can pick out, or to show
 * them a state of the system that a test cannot make:
 *
 *   MORVIK_TEST_RENAME_ONTO=TNC.INI MORVIK_TEST_RENAME_SIGNAL=9
 *       the program sends itself signal 9 right before it renames a file
 *       onto TNC.INI: after the new file is complete, before it is in place.
 *   MORVIK_TEST_CREATE_SIGNAL=15
 *       the program sends itself signal 15 right after it has created a
 *       temporary file exclusively, before the open returns.
 *   MORVIK_TEST_STDOUT_WOULD_BLOCK=1
 *       every write to standard output fails with EAGAIN, although poll says
 *       the pipe takes bytes.
 *   MORVIK_TEST_CLOCK_SYNC=synchronized (or any other value)
 *       the kernel's clock state (ntp_adjtime) reads synchronized with an
 *       estimated error of 2 ms, or not synchronized.
 *   MORVIK_TEST_WAIT_SIGNAL=N
 *       morvik-send sends itself signal N as its wait for the moment begins.
 *   MORVIK_TEST_DRAIN_DELAY_MS=N
 *       every tcdrain returns N milliseconds late, as a device that holds
 *       what it took (Bluetooth, network serial) drains late.
 *   MORVIK_TEST_HANDOVER_SIGNAL=N
 *       morvik-send sends itself signal N right after a write that handed
 *       the DAY line to a terminal device, before that write returns.
 *
 * Without these variables every call goes straight through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <time.h>
#include <sys/timex.h>
#include <unistd.h>

int rename(const char* from, const char* to) {
    const char* onto = getenv("MORVIK_TEST_RENAME_ONTO");
    const char* signal = getenv("MORVIK_TEST_RENAME_SIGNAL");
    if (onto != NULL && signal != NULL && strcmp(to, onto) == 0) {
        raise(atoi(signal));
    }
    int (*next)(const char*, const char*) =
        (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    return next(from, to);
}

typedef int (*OpenCall)(const char*, int, ...);

static int openAndSignal(const char* symbol, const char* path, int flags, mode_t mode) {
    OpenCall next = (OpenCall)dlsym(RTLD_NEXT, symbol);
    const int fd = next(path, flags, mode);
    const char* signal = getenv("MORVIK_TEST_CREATE_SIGNAL");
    const size_t length = strlen(path);
    if (fd >= 0 && signal != NULL && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) &&
        length > 4 && strcmp(path + length - 4, ".tmp") == 0) {
        const int savedErrno = errno;
        raise(atoi(signal));
        errno = savedErrno;
    }
    return fd;
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
                            ? (mode_t)va_arg(arguments, int)
                            : 0;
    va_end(arguments);
    return openAndSignal("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
                            ? (mode_t)va_arg(arguments, int)
                            : 0;
    va_end(arguments);
    return openAndSignal("open64", path, flags, mode);
}

ssize_t write(int fd, const void* bytes, size_t size) {
    if (fd == STDOUT_FILENO && getenv("MORVIK_TEST_STDOUT_WOULD_BLOCK") != NULL) {
        errno = EAGAIN;
        return -1;
    }
    ssize_t (*next)(int, const void*, size_t) =
        (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    const ssize_t written = next(fd, bytes, size);
    const char* signal = getenv("MORVIK_TEST_HANDOVER_SIGNAL");
    if (signal != NULL && written > 0 && memmem(bytes, size, "DAY ", 4) != NULL && isatty(fd)) {
        const int savedErrno = errno;
        raise(atoi(signal));
        errno = savedErrno;
    }
    return written;
}

int ntp_adjtime(struct timex* state) {
    const char* sync = getenv("MORVIK_TEST_CLOCK_SYNC");
    if (sync != NULL) {
        memset(state, 0, sizeof *state);
        if (strcmp(sync, "synchronized") == 0) {
            state->status = STA_PLL;
            state->esterror = 2000;
            return TIME_OK;
        }
        state->status = STA_UNSYNC;
        state->esterror = 16000000;
        return TIME_ERROR;
    }
    int (*next)(struct timex*) = (int (*)(struct timex*))dlsym(RTLD_NEXT, "ntp_adjtime");
    return next(state);
}

int timerfd_settime(int fd, int flags, const struct itimerspec* value, struct itimerspec* old) {
    int (*next)(int, int, const struct itimerspec*, struct itimerspec*) =
        (int (*)(int, int, const struct itimerspec*, struct itimerspec*))dlsym(RTLD_NEXT,
                                                                               "timerfd_settime");
    const int result = next(fd, flags, value, old);
    const char* signal = getenv("MORVIK_TEST_WAIT_SIGNAL");
    if (signal != NULL) {
        raise(atoi(signal));
    }
    return result;
}

int tcdrain(int fd) {
    int (*next)(int) = (int (*)(int))dlsym(RTLD_NEXT, "tcdrain");
    const int result = next(fd);
    const char* delay = getenv("MORVIK_TEST_DRAIN_DELAY_MS");
    if (delay != NULL) {
        const long milliseconds = atol(delay);
        struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    return result;
}
