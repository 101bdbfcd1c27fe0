/* A COM port of a wine prefix that is a pseudo-terminal of this program:
 * runs a command (wine and a Windows program) with the prefix's COMn
 * pointed at the far end, and reports what arrived at the near end, when
 * the CR arrived, and the line settings the program left on it.
 *
 * Usage: com_pty [OPTION...] DOSDEVICE LINK -- COMMAND [ARGUMENT...]
 *   DOSDEVICE  the prefix's link, $WINEPREFIX/dosdevices/comN
 *   LINK       a link of the test's own (the registry's COMn names it),
 *              pointed at the far end; DOSDEVICE is pointed at LINK
 * Options:
 *   --out FILE        the command's standard output (default /dev/null); with
 *                     --console, all that its console shows
 *   --err FILE        the command's standard error (default /dev/null)
 *   --input FILE      the command's standard input (default /dev/null)
 *   --console         the command's standard streams on a pseudo-terminal
 *                     of their own, so that wine gives it a console
 *   --break-after MS  with --console: Ctrl-C typed MS milliseconds after
 *                     the start
 *   --answer TEXT     written to the port once a CR has arrived, as a TNC
 *                     answers (C escapes \r and \n taken, and strftime's
 *                     conversions, of the local time then); given again,
 *                     the next TEXT answers the next CR
 *   --answer-rest TEXT every CR after those answers, as --answer (a TNC
 *                     asked for its clock again and again)
 *   --hang-up-after MS the near end is closed MS milliseconds after the start,
 *                     as a USB adapter that is pulled out
 *   --mark TEXT       with --console: report when TEXT first showed
 *   --deadline S      the command is killed after S seconds (default 30)
 * Both links are checked right before the start and again after the end:
 * the command never reaches anything but the pseudo-terminal. No other COM
 * port of the prefix may lead to a device of the machine (a pseudo-terminal
 * or the null device aside): wine maps the serial devices it sees to COM
 * numbers, so the tests run where it sees none
 * (tests/win32/without_serial_devices.sh); the run is refused otherwise.
 *
 * Output, one item a line:
 *   bytes HEX         all that arrived, as hexadecimal
 *   cr_at SECONDS     the realtime clock when the first CR arrived, or "none"
 *   mark_at SECONDS   with --mark: the realtime clock when its TEXT showed,
 *                     or "none"
 *   speed BAUD        the far end's output speed after the run
 *   stop_bits N       1 or 2
 *   status N          the exit status, 128 + the signal, or "killed"
 * Exit status 0; 2 when the run could not be made; 3 when a COM port of
 * the prefix leads to a device of the machine. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static double wall_now(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static double steady_now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static void die(const char* what) {
    fprintf(stderr, "com_pty: %s: %s\n", what, strerror(errno));
    exit(2);
}

static void point(const char* link, const char* target) {
    char temporary[4096];
    snprintf(temporary, sizeof temporary, "%s.new", link);
    unlink(temporary);
    if (symlink(target, temporary) != 0 || rename(temporary, link) != 0) {
        die(link);
    }
}

/* Whether link is a symbolic link to target. */
static int points_at(const char* link, const char* target) {
    char got[4096];
    const ssize_t length = readlink(link, got, sizeof got - 1);
    if (length < 0) {
        return 0;
    }
    got[length] = '\0';
    return strcmp(got, target) == 0;
}

static void check_links(const char* dosdevice, const char* link, const char* slave) {
    if (!points_at(dosdevice, link) || !points_at(link, slave)) {
        fprintf(stderr, "com_pty: %s does not lead to %s through %s\n", dosdevice, slave, link);
        exit(2);
    }
}

/* Every comN of the prefix leads nowhere, or to a pseudo-terminal, a FIFO,
 * a file or the null device: never to a serial device of the machine. */
static void check_no_machine_port(const char* dosdevice) {
    char folder[4096];
    snprintf(folder, sizeof folder, "%s", dosdevice);
    char* slash = strrchr(folder, '/');
    if (slash == NULL) {
        snprintf(folder, sizeof folder, ".");
    } else {
        *slash = '\0';
    }
    DIR* entries = opendir(folder);
    if (entries == NULL) {
        die(folder);
    }
    for (struct dirent* entry; (entry = readdir(entries)) != NULL;) {
        if (strncasecmp(entry->d_name, "com", 3) != 0) {
            continue;
        }
        char path[4096 + 256];
        char target[PATH_MAX];
        struct stat found;
        snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
        if (realpath(path, target) == NULL || stat(target, &found) != 0 || !S_ISCHR(found.st_mode) ||
            strncmp(target, "/dev/pts/", 9) == 0 || strcmp(target, "/dev/null") == 0) {
            continue;
        }
        fprintf(stderr,
                "com_pty: %s leads to %s, a device of this machine: run the tests where wine "
                "sees no serial device (tests/win32/without_serial_devices.sh)\n",
                path, target);
        exit(3);
    }
    closedir(entries);
}

static void unescape(char* text) {
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        if (in[0] == '\\' && in[1] == 'r') {
            *out++ = '\r';
            ++in;
        } else if (in[0] == '\\' && in[1] == 'n') {
            *out++ = '\n';
            ++in;
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
}

static int speed_of(speed_t code) {
    switch (code) {
        case B300: return 300;
        case B1200: return 1200;
        case B2400: return 2400;
        case B4800: return 4800;
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        default: return -1;
    }
}

static void write_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return;
        }
        bytes += written;
        count -= (size_t)written;
    }
}

int main(int argc, char* argv[]) {
    const char* out_path = "/dev/null";
    const char* err_path = "/dev/null";
    const char* input_path = "/dev/null";
    int console = 0;
    long break_after = -1;
    long hang_up_after = -1;
    const char* mark = NULL;
    char* answers[8];
    int answer_count = 0;
    char* answer_rest = NULL;
    double deadline = 30;
    int at = 1;
    for (; at < argc && strncmp(argv[at], "--", 2) == 0 && argv[at][2] != '\0'; ++at) {
        const char* option = argv[at];
        if (strcmp(option, "--console") == 0) {
            console = 1;
        } else if (at + 1 < argc && strcmp(option, "--out") == 0) {
            out_path = argv[++at];
        } else if (at + 1 < argc && strcmp(option, "--err") == 0) {
            err_path = argv[++at];
        } else if (at + 1 < argc && strcmp(option, "--input") == 0) {
            input_path = argv[++at];
        } else if (at + 1 < argc && strcmp(option, "--break-after") == 0) {
            break_after = atol(argv[++at]);
        } else if (at + 1 < argc && strcmp(option, "--mark") == 0) {
            mark = argv[++at];
        } else if (at + 1 < argc && strcmp(option, "--hang-up-after") == 0) {
            hang_up_after = atol(argv[++at]);
        } else if (at + 1 < argc && answer_count < 8 && strcmp(option, "--answer") == 0) {
            answers[answer_count] = argv[++at];
            unescape(answers[answer_count++]);
        } else if (at + 1 < argc && strcmp(option, "--answer-rest") == 0) {
            answer_rest = argv[++at];
            unescape(answer_rest);
        } else if (at + 1 < argc && strcmp(option, "--deadline") == 0) {
            deadline = atof(argv[++at]);
        } else {
            fprintf(stderr, "com_pty: unknown option %s\n", option);
            return 2;
        }
    }
    if (argc - at < 4 || strcmp(argv[at + 2], "--") != 0) {
        fprintf(stderr, "usage: com_pty [OPTION...] DOSDEVICE LINK -- COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const char* dosdevice = argv[at];
    const char* link = argv[at + 1];
    char** command = argv + at + 3;

    int port = -1, far_end = -1;
    char slave[256];
    if (openpty(&port, &far_end, slave, NULL, NULL) != 0) {
        die("openpty");
    }
    /* The far end starts in raw mode, as a serial port that no one set. */
    struct termios mode;
    tcgetattr(far_end, &mode);
    cfmakeraw(&mode);
    tcsetattr(far_end, TCSANOW, &mode);

    int console_master = -1, console_slave = -1;
    if (console && openpty(&console_master, &console_slave, NULL, NULL, NULL) != 0) {
        die("openpty for the console");
    }
    FILE* out = fopen(out_path, "wb");
    if (out == NULL) {
        die(out_path);
    }

    point(link, slave);
    point(dosdevice, link);
    check_links(dosdevice, link, slave);
    check_no_machine_port(dosdevice);
    const double started = steady_now();
    const pid_t child = fork();
    if (child < 0) {
        die("fork");
    }
    if (child == 0) {
        if (console) {
            setsid();
            ioctl(console_slave, TIOCSCTTY, 0);
            dup2(console_slave, 0);
            dup2(console_slave, 1);
            dup2(console_slave, 2);
        } else {
            const int none = open(input_path, O_RDONLY);
            const int output = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errors = open(err_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (none < 0 || output < 0 || errors < 0) {
                _exit(126);
            }
            dup2(none, 0);
            dup2(output, 1);
            dup2(errors, 2);
        }
        closefrom(3);
        execvp(command[0], command);
        _exit(127);
    }
    if (console) {
        close(console_slave);
    }

    static char shown_all[65536];
    size_t shown_count = 0;
    int escape = 0; /* 1 after ESC, 2 within a control sequence */
    double mark_at = -1;
    char received[65536];
    size_t count = 0;
    double cr_at = -1;
    int answered = 0; /* the answers given */
    int crs = 0;      /* the CRs that arrived */
    int broke = break_after < 0;
    int status = -1;
    double ended_at = -1;
    for (;;) {
        const double now = steady_now();
        if (status < 0) {
            int raw = 0;
            if (waitpid(child, &raw, WNOHANG) == child) {
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                ended_at = now;
            } else if (now - started > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &raw, 0);
                status = 1000;
                ended_at = now;
            }
        }
        /* What is still on its way once the command has ended. */
        if (status >= 0 && now - ended_at > 0.3) {
            break;
        }
        if (hang_up_after >= 0 && port >= 0 && (now - started) * 1000 >= (double)hang_up_after) {
            close(port);
            port = -1;
        }
        if (!broke && (now - started) * 1000 >= (double)break_after) {
            write_all(console_master, "\x03", 1);
            broke = 1;
        }
        struct pollfd ends[2] = {{port, POLLIN, 0}, {console_master, POLLIN, 0}};
        if (poll(ends, console ? 2 : 1, 5) < 0 && errno != EINTR) {
            die("poll");
        }
        if ((ends[0].revents & POLLIN) != 0) {
            const ssize_t got = read(port, received + count, sizeof received - count);
            const double arrived = wall_now();
            if (got > 0) {
                for (ssize_t i = 0; i < got; ++i) {
                    if (received[count + (size_t)i] == '\r') {
                        ++crs;
                        if (cr_at < 0) {
                            cr_at = arrived;
                        }
                    }
                }
                count += (size_t)got;
            }
        }
        if (console && (ends[1].revents & (POLLIN | POLLHUP)) != 0) {
            char shown[4096];
            const ssize_t got = read(console_master, shown, sizeof shown);
            if (got > 0) {
                fwrite(shown, 1, (size_t)got, out);
                /* The text alone: wine's console draws each character
                 * between escape sequences, and blanks as cursor moves. */
                for (ssize_t i = 0; i < got && shown_count + 1 < sizeof shown_all; ++i) {
                    const unsigned char c = (unsigned char)shown[i];
                    if (escape == 1) {
                        escape = c == '[' ? 2 : 0;
                    } else if (escape == 2) {
                        escape = c >= 0x40 && c <= 0x7e ? 0 : 2;
                    } else if (c == 0x1b) {
                        escape = 1;
                    } else if (c >= 0x20) {
                        shown_all[shown_count++] = (char)c;
                    }
                }
                shown_all[shown_count] = '\0';
                if (mark != NULL && mark_at < 0 && strstr(shown_all, mark) != NULL) {
                    mark_at = wall_now();
                }
            }
        }
        while (answered < crs && (answered < answer_count || answer_rest != NULL)) {
            char text[1024];
            const time_t seconds = time(NULL);
            struct tm local;
            localtime_r(&seconds, &local);
            const char* format = answered < answer_count ? answers[answered] : answer_rest;
            const size_t length = strftime(text, sizeof text, format, &local);
            write_all(port, text, length);
            ++answered;
        }
    }
    check_links(dosdevice, link, slave);
    check_no_machine_port(dosdevice);
    fclose(out);

    struct termios left;
    memset(&left, 0, sizeof left);
    /* A line that was hung up keeps no settings to read. */
    if (tcgetattr(far_end, &left) != 0 && port >= 0) {
        die("tcgetattr");
    }
    printf("bytes ");
    for (size_t i = 0; i < count; ++i) {
        printf("%02x", (unsigned char)received[i]);
    }
    printf("\n");
    if (cr_at < 0) {
        printf("cr_at none\n");
    } else {
        printf("cr_at %.6f\n", cr_at);
    }
    if (mark != NULL && mark_at >= 0) {
        printf("mark_at %.6f\n", mark_at);
    } else if (mark != NULL) {
        printf("mark_at none\n");
    }
    printf("speed %d\n", speed_of(cfgetospeed(&left)));
    printf("stop_bits %d\n", (left.c_cflag & CSTOPB) != 0 ? 2 : 1);
    if (status == 1000) {
        printf("status killed\n");
    } else {
        printf("status %d\n", status);
    }
    return 0;
}
