/*
 * Starts a program on a new pseudo-terminal and gathers what it writes until it is reaped. The
 * constructor forks the child onto the slave end, and the test keeps both ends open. Reading goes
 * through readSome, which appends to output_ and piped_; waitFor, drain, wait, waitForStop and a
 * blocked send call it, so that the child does not hang on a full terminal while the test waits.
 * matched_ marks where the next search starts, and reaped_ guards pid_, which may belong to
 * another process once the child is reaped.
 */
#include "e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "support/child_posix.h"

namespace morvik::test {

namespace {

using detail::Clock;

// Setting the descriptor to -1 makes a second call harmless and lets poll skip the entry in
// readSome.
void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

PtySession::PtySession(const Command& command, PtyOptions options) : options_(options) {
    // Prepared before the fork, so that the child has little left to do but exec.
    const detail::PreparedCommand prepared(command);
    winsize size{};
    size.ws_row = options.rows;
    size.ws_col = options.columns;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::tcgetattr(slave_, &initial_);
    std::array<int, 2> outPipe{-1, -1};
    if (options.pipeStdout && ::pipe2(outPipe.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::close(master_);
        if (::login_tty(slave_) != 0) {
            _exit(127);
        }
        // This has to follow login_tty, which puts the terminal on standard output. The copy that
        // dup2 makes lacks close-on-exec, so it survives the exec while both original pipe ends
        // close.
        if (options.pipeStdout) {
            ::dup2(outPipe[1], STDOUT_FILENO);
        }
        prepared.exec();
    }
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Sends wait with a deadline, not forever, for a child that reads nothing.
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // The parent lets go of its write end; while it held one, the pipe would never report its end.
    if (options.pipeStdout) {
        ::close(outPipe[1]);
        pipe_ = outPipe[0];
    }
}

PtySession::~PtySession() {
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        detail::reapChild(pid_, Clock::now() + std::chrono::seconds(5));
    }
    closeFd(master_);
    closeFd(slave_);
    closeFd(pipe_);
}

// A write may take just part of the bytes, so done marks where the next one goes on. After five
// seconds, or on an error other than a full terminal or an interruption, the rest is dropped
// without a report; after hangUp() nothing is sent.
void PtySession::send(std::string_view bytes) {
    std::this_thread::sleep_for(options_.sendDelay);
    std::size_t done = 0;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
    while (master_ >= 0 && done < bytes.size() && Clock::now() < end) {
        const ssize_t written = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EAGAIN) {
            // The terminal's input is full: read its output meanwhile, so
            // that a child blocked in writing can go on and read.
            pollfd ready{master_, POLLOUT, 0};
            if (::poll(&ready, 1, 10) == 0) {
                readSome(std::chrono::milliseconds(0));
            }
        } else if (written < 0 && errno != EINTR) {
            break;
        }
    }
}

// True if bytes were added; false on a timeout, an interrupted poll or an end of file. poll skips
// a descriptor of -1 and leaves its revents 0, so a missing pipe or a closed terminal needs no
// case of its own.
bool PtySession::readSome(std::chrono::milliseconds limit) {
    std::array<pollfd, 2> fds{{{master_, POLLIN, 0}, {pipe_, POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(limit.count()));
    if (ready <= 0) {
        return false;
    }
    bool got = false;
    std::array<char, 4096> buffer{};
    if (fds[0].revents != 0) {
        const ssize_t count = ::read(master_, buffer.data(), buffer.size());
        if (count > 0) {
            output_.append(buffer.data(), static_cast<std::size_t>(count));
            got = true;
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // Nothing more will come from a hung-up terminal; wait instead
            // of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (fds[1].revents != 0) {
        const ssize_t count = ::read(pipe_, buffer.data(), buffer.size());
        if (count > 0) {
            piped_.append(buffer.data(), static_cast<std::size_t>(count));
            // A count of 0 means that no writer is left. Closing sets pipe_ to -1, which ends the
            // last loop of wait().
            got = true;
        } else if (count == 0 || errno != EINTR) {
            closeFd(pipe_);
        }
    }
    return got;
}

// Each pass searches from matched_ again, so a pattern split over two reads is found, and text
// already collected counts even with a deadline of zero. With "> ab\r\nline:6162\r\n" in output_,
// the pattern "> " moves matched_ to 2; "line:6162\r\n" is then found at 6 and moves it to 17.
bool PtySession::waitFor(std::string_view pattern, std::chrono::milliseconds deadline) {
    const Clock::time_point end = Clock::now() + deadline;
    for (;;) {
        const std::size_t found = output_.find(pattern, matched_);
        if (found != std::string::npos) {
            matched_ = found + pattern.size();
            return true;
        }
        if (Clock::now() >= end) {
            return false;
        }
        readSome(std::chrono::milliseconds(detail::millisecondsLeft(end)));
    }
}

void PtySession::drain(std::chrono::milliseconds time) {
    const Clock::time_point end = Clock::now() + time;
    while (Clock::now() < end) {
        readSome(std::chrono::milliseconds(detail::millisecondsLeft(end)));
    }
}

// Throws after hangUp(), when slave_ is -1.
termios PtySession::settings() const {
    termios settings{};
    if (::tcgetattr(slave_, &settings) != 0) {
        throw std::runtime_error("tcgetattr failed");
    }
    return settings;
}

int PtySession::pendingInput() const {
    int count = 0;
    if (::ioctl(slave_, FIONREAD, &count) != 0) {
        return -1;
    }
    return count;
}

// When the size changes, the kernel sends SIGWINCH to the terminal's foreground process group.
void PtySession::resize(unsigned short rows, unsigned short columns) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::signal(int signalNumber) {
    if (!reaped_) {
        ::kill(pid_, signalNumber);
    }
}

// pipe_ stays open, so standard output on a pipe can still be collected.
void PtySession::hangUp() {
    closeFd(master_);
    closeFd(slave_);
}

ExitInfo PtySession::wait(std::chrono::milliseconds deadline) {
    if (reaped_) {
        return exit_;
    }
    const Clock::time_point end = Clock::now() + deadline;
    while (Clock::now() < end) {
        if (detail::tryReapChild(pid_, exit_, usage_)) {
            reaped_ = true;
            break;
        }
        readSome(std::chrono::milliseconds(5));
    }
    // reapChild is not given usage_, so processorTime() stays zero for a child that outlasts the
    // deadline.
    if (!reaped_) {
        exit_ = detail::reapChild(pid_, Clock::now());
        reaped_ = true;
    }
    // What the child wrote before it ended is still to be read.
    while (readSome(std::chrono::milliseconds(20))) {
    }
    // Stops at the pipe's end or after a pass that brings nothing, so another process holding the
    // write end open and silent cannot block the test.
    while (pipe_ >= 0 && readSome(std::chrono::milliseconds(20))) {
    }
    return exit_;
}

// The child's state is checked before the deadline, so even a deadline of zero gets one check. If
// the child ended instead, exit_ and usage_ are filled in and a later wait() returns at once.
bool PtySession::waitForStop(std::chrono::milliseconds deadline) {
    const Clock::time_point end = Clock::now() + deadline;
    while (!reaped_) {
        switch (detail::tryWaitChange(pid_, exit_, usage_)) {
            case detail::ChildChange::Stopped:
                return true;
            case detail::ChildChange::Ended:
                reaped_ = true;
                return false;
            case detail::ChildChange::None:
                break;
        }
        if (Clock::now() >= end) {
            return false;
        }
        readSome(std::chrono::milliseconds(5));
    }
    return false;
}

std::chrono::microseconds PtySession::processorTime() const {
    const auto microseconds = [](const timeval& time) {
        return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
    };
    return microseconds(usage_.ru_utime) + microseconds(usage_.ru_stime);
}

bool sameSettings(const termios& a, const termios& b) {
    // Compared field by field, because padding bytes could differ between equal settings.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace morvik::test
