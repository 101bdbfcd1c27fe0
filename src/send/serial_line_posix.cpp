#include "send/serial_line_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace morvik::send {

namespace {

// The system's reason and what to do about it.
SendFailure explain(int error) {
    std::string text = std::strerror(error);
    switch (error) {
        case EACCES:
        case EPERM:
            return {text, "add yourself to the dialout group (then log in again)"};
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return {text, "check the device name and that the adapter is plugged in"};
        case EISDIR:
            return {text, "name a serial device"};
        case EBUSY:
        case EWOULDBLOCK:
            return {text, "another program is using the device; end it and try again"};
        case EIO:
            return {text, "the device does not answer; check the adapter"};
        default:
            return {text, {}};
    }
}

speed_t speedCode(int speed) {
    switch (speed) {
        case 300:
            return B300;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        default:
            return B9600;
    }
}

// The settings as the device takes them: raw, the MODE line's character
// form and speed, no modem control lines and no flow control.
termios lineMode(termios mode, const LineSettings& settings) {
    ::cfmakeraw(&mode);
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    mode.c_cflag |= static_cast<tcflag_t>(CLOCAL | CREAD) | (settings.dataBits == 7 ? CS7 : CS8);
    if (settings.parity != Parity::None) {
        mode.c_cflag |= PARENB;
    }
    if (settings.parity == Parity::Odd) {
        mode.c_cflag |= PARODD;
    }
    if (settings.stopBits == 2) {
        mode.c_cflag |= CSTOPB;
    }
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    ::cfsetispeed(&mode, speedCode(settings.speed));
    ::cfsetospeed(&mode, speedCode(settings.speed));
    return mode;
}

// Whether the device took the speed, the stop bits, CLOCAL and raw mode.
bool tookLine(const termios& wanted, const termios& got) {
    constexpr tcflag_t kLine = CSTOPB | CLOCAL;
    return (wanted.c_cflag & kLine) == (got.c_cflag & kLine) &&
           ::cfgetospeed(&wanted) == ::cfgetospeed(&got) &&
           (got.c_lflag & static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN)) == 0 &&
           (got.c_oflag & static_cast<tcflag_t>(OPOST)) == 0;
}

// The data bits and parity the device reports, as "8,N", when they differ
// from the settings: a pseudo-terminal has no character framing and always
// reports 8 bits without parity.
std::string framingNote(const termios& got, const LineSettings& settings) {
    const int dataBits = (got.c_cflag & CSIZE) == CS7 ? 7 : 8;
    const bool parity = (got.c_cflag & PARENB) != 0;
    const bool odd = (got.c_cflag & PARODD) != 0;
    if (dataBits == settings.dataBits && parity == (settings.parity != Parity::None) &&
        (!parity || odd == (settings.parity == Parity::Odd))) {
        return {};
    }
    const char* const shown = !parity ? "N" : odd ? "O" : "E";
    return "the device reports " + std::to_string(dataBits) + "," + shown;
}

class PosixSerialLine final : public SerialLine {
  public:
    PosixSerialLine(int fd, std::string note) : fd_(fd), note_(std::move(note)) {}
    ~PosixSerialLine() override {
        // The settings stay, as MODE leaves a port set; only the claim goes.
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
    PosixSerialLine(const PosixSerialLine&) = delete;
    PosixSerialLine& operator=(const PosixSerialLine&) = delete;

    Result<void> write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                return explain(errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
        return {};
    }

    Result<void> drain() override {
        while (::tcdrain(fd_) != 0) {
            if (errno != EINTR) {
                return explain(errno);
            }
        }
        return {};
    }

    [[nodiscard]] std::string settingsNote() const override { return note_; }

  private:
    int fd_;
    std::string note_;
};

}  // namespace

Result<std::unique_ptr<SerialLine>> openSerialLine(const std::string& path,
                                                   const LineSettings& settings) {
    // Without waiting for a carrier that a TNC link may never raise: the
    // wait is switched off again once CLOCAL is set.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return explain(errno);
    }
    auto fail = [fd](SendFailure why) {
        ::close(fd);
        return why;
    };
    termios mode{};
    if (!::isatty(fd) || ::tcgetattr(fd, &mode) != 0) {
        return fail({"not a serial device", "name a serial device such as /dev/ttyUSB0"});
    }
    // Other programs that take the device the same way are kept out, and
    // the device is not opened by another while this one holds it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        return fail(explain(errno));
    }
    const termios wanted = lineMode(mode, settings);
    termios got{};
    if (::tcsetattr(fd, TCSANOW, &wanted) != 0 || ::tcgetattr(fd, &got) != 0) {
        const int error = errno;
        ::ioctl(fd, TIOCNXCL);
        return fail(explain(error));
    }
    if (!tookLine(wanted, got)) {
        ::ioctl(fd, TIOCNXCL);
        return fail({"the device does not take " + settingsText(settings), {}});
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::ioctl(fd, TIOCNXCL);
        return fail(explain(error));
    }
    return std::unique_ptr<SerialLine>(
        std::make_unique<PosixSerialLine>(fd, framingNote(got, settings)));
}

}  // namespace morvik::send
