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
 *   MORVIK_TEST_RENAME_ONTO=MORVIK.BAT MORVIK_TEST_RENAME_ERROR=1
 *       a rename onto MORVIK.BAT fails with errno 1 (EPERM).
 *   MORVIK_TEST_FAULT_FILE=TNC.INI, with any of:
 *     MORVIK_TEST_WRITE_ERROR=28 MORVIK_TEST_WRITE_ERRORS=1
 *       the first write to the file named TNC.INI (not a temporary file
 *       beside it) stores half its bytes; the next one, or that many, fail
 *       with errno 28 (ENOSPC); later ones go through.
 *     MORVIK_TEST_STEP=fallocate MORVIK_TEST_STEP_SIGNAL=15
 *       the program sends itself signal 15 right after it has called
 *       fallocate on the file (likewise pwrite, ftruncate, fsync).
 *
 * Without these variables every call goes straight through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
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
    const char* error = getenv("MORVIK_TEST_RENAME_ERROR");
    if (onto != NULL && signal != NULL && strcmp(to, onto) == 0) {
        raise(atoi(signal));
    }
    if (onto != NULL && error != NULL && strcmp(to, onto) == 0) {
        errno = atoi(error);
        return -1;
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

/* Whether `fd` is open on the file that MORVIK_TEST_FAULT_FILE names. */
static int isFaultFile(int fd) {
    const char* name = getenv("MORVIK_TEST_FAULT_FILE");
    if (name == NULL || fd < 0) {
        return 0;
    }
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const int savedErrno = errno;
    const ssize_t length = readlink(link, path, sizeof path - 1);
    errno = savedErrno;
    if (length <= 0) {
        return 0;
    }
    path[length] = '\0';
    const char* base = strrchr(path, '/');
    return strcmp(base == NULL ? path : base + 1, name) == 0;
}

/* After `step` on the fault file: the signal asked for, if any. */
static void afterStep(int fd, const char* step) {
    const char* wanted = getenv("MORVIK_TEST_STEP");
    const char* signal = getenv("MORVIK_TEST_STEP_SIGNAL");
    if (wanted != NULL && signal != NULL && strcmp(wanted, step) == 0 && isFaultFile(fd)) {
        const int savedErrno = errno;
        raise(atoi(signal));
        errno = savedErrno;
    }
}

/* The size a write to the fault file may store, or -1 with errno set when it
 * fails; `size` when no fault is asked for. */
static ssize_t faultedSize(int fd, size_t size) {
    static int writes = 0;
    const char* error = getenv("MORVIK_TEST_WRITE_ERROR");
    if (error == NULL || !isFaultFile(fd)) {
        return (ssize_t)size;
    }
    const char* count = getenv("MORVIK_TEST_WRITE_ERRORS");
    const int failing = count == NULL ? 1 : atoi(count);
    const int write = writes++;
    if (write == 0) {
        return (ssize_t)(size / 2);
    }
    if (write <= failing) {
        errno = atoi(error);
        return -1;
    }
    return (ssize_t)size;
}

ssize_t write(int fd, const void* bytes, size_t size) {
    if (fd == STDOUT_FILENO && getenv("MORVIK_TEST_STDOUT_WOULD_BLOCK") != NULL) {
        errno = EAGAIN;
        return -1;
    }
    ssize_t (*next)(int, const void*, size_t) =
        (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    const ssize_t allowed = faultedSize(fd, size);
    if (allowed < 0) {
        return -1;
    }
    const ssize_t written = next(fd, bytes, (size_t)allowed);
    const char* signal = getenv("MORVIK_TEST_HANDOVER_SIGNAL");
    if (signal != NULL && written > 0 && memmem(bytes, size, "DAY ", 4) != NULL && isatty(fd)) {
        const int savedErrno = errno;
        raise(atoi(signal));
        errno = savedErrno;
    }
    return written;
}

typedef ssize_t (*PwriteCall)(int, const void*, size_t, off_t);

static ssize_t faultedPwrite(const char* symbol, int fd, const void* bytes, size_t size,
                             off_t offset) {
    PwriteCall next = (PwriteCall)dlsym(RTLD_NEXT, symbol);
    const ssize_t allowed = faultedSize(fd, size);
    if (allowed < 0) {
        return -1;
    }
    const ssize_t result = next(fd, bytes, (size_t)allowed, offset);
    afterStep(fd, "pwrite");
    return result;
}

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
    return faultedPwrite("pwrite", fd, bytes, size, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t offset) {
    return faultedPwrite("pwrite64", fd, bytes, size, offset);
}

typedef int (*FallocateCall)(int, int, off_t, off_t);

int fallocate(int fd, int mode, off_t offset, off_t length) {
    const int result = ((FallocateCall)dlsym(RTLD_NEXT, "fallocate"))(fd, mode, offset, length);
    afterStep(fd, "fallocate");
    return result;
}

int fallocate64(int fd, int mode, off_t offset, off_t length) {
    const int result = ((FallocateCall)dlsym(RTLD_NEXT, "fallocate64"))(fd, mode, offset, length);
    afterStep(fd, "fallocate");
    return result;
}

typedef int (*FtruncateCall)(int, off_t);

int ftruncate(int fd, off_t length) {
    const int result = ((FtruncateCall)dlsym(RTLD_NEXT, "ftruncate"))(fd, length);
    afterStep(fd, "ftruncate");
    return result;
}

int ftruncate64(int fd, off_t length) {
    const int result = ((FtruncateCall)dlsym(RTLD_NEXT, "ftruncate64"))(fd, length);
    afterStep(fd, "ftruncate");
    return result;
}

int fsync(int fd) {
    const int result = ((int (*)(int))dlsym(RTLD_NEXT, "fsync"))(fd);
    afterStep(fd, "fsync");
    return result;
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
    int (*next)(int, int, const struct itimerspec*, struct itimerspec*) = (int (*)(
        int, int, const struct itimerspec*, struct itimerspec*))dlsym(RTLD_NEXT, "timerfd_settime");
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
