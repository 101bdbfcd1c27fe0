#include "serial/serial_line_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "serial/device_access.h"
#include "signals/ending_signals_posix.h"
#include "text/printable_text.h"

namespace morvik::send {

namespace {

// The device open now, for the restorer of the ending signals; -1 for none.
std::atomic<int> heldDevice{-1};

// When a signal ends the program at once (a real fault, abort()): nothing
// more goes out, and the claim goes.
void releaseHeldDevice() noexcept {
    const int fd = heldDevice.exchange(-1);
    if (fd >= 0) {
        ::tcflush(fd, TCOFLUSH);
        ::ioctl(fd, TIOCNXCL);
    }
}

// /dev/tty and /dev/console.
constexpr unsigned kTtyMajor = 5;
constexpr unsigned kCurrentTtyMinor = 0;
constexpr unsigned kConsoleMinor = 1;

// The pseudo-terminal multiplexer, /dev/ptmx: opening it makes a new master,
// whose bytes go to no TNC.
constexpr unsigned kPtmxMajor = 5;
constexpr unsigned kPtmxMinor = 2;

// Who may open the device, for the remedy of a refusal.
std::string accessRemedyOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    DeviceAccess access;
    access.path = printableText(path, 256);
    access.mode = status.st_mode & 07777U;
    // systemd gives each run of a service an INVOCATION_ID.
    access.underSystemd = std::getenv("INVOCATION_ID") != nullptr;  // NOLINT(concurrency-mt-unsafe)
    std::array<char, 4096> buffer{};
    passwd owner{};
    passwd* ownerFound = nullptr;
    ::getpwuid_r(status.st_uid, &owner, buffer.data(), buffer.size(), &ownerFound);
    access.owner = ownerFound != nullptr ? owner.pw_name : std::to_string(status.st_uid);
    passwd user{};
    passwd* userFound = nullptr;
    std::array<char, 4096> userBuffer{};
    ::getpwuid_r(::geteuid(), &user, userBuffer.data(), userBuffer.size(), &userFound);
    group deviceGroup{};
    group* groupFound = nullptr;
    std::array<char, 16384> groupBuffer{};
    ::getgrgid_r(status.st_gid, &deviceGroup, groupBuffer.data(), groupBuffer.size(), &groupFound);
    access.group = groupFound != nullptr ? deviceGroup.gr_name : std::to_string(status.st_gid);
    access.inGroupNow = ::getegid() == status.st_gid;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0 && ::getgroups(count, groups.data()) == count) {
        access.inGroupNow = access.inGroupNow ||
                            std::find(groups.begin(), groups.end(), status.st_gid) != groups.end();
    }
    if (userFound != nullptr) {
        access.listedInGroup = user.pw_gid == status.st_gid;
        for (char** member = groupFound != nullptr ? deviceGroup.gr_mem : nullptr;
             member != nullptr && *member != nullptr; ++member) {
            access.listedInGroup = access.listedInGroup || std::strcmp(*member, user.pw_name) == 0;
        }
    }
    return accessRemedy(access);
}

// The system's reason and what to do about it.
SendFailure explain(int error, const std::string& path) {
    std::string text = std::strerror(error);
    switch (error) {
        case EACCES:
        case EPERM: {
            std::string remedy = accessRemedyOf(path);
            return {text, remedy.empty() ? "ask the administrator for access to the device"
                                         : std::move(remedy)};
        }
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

// Another process that has the device open, "minicom (process 812)"; ""
// when none that this user may look into has.
std::string holderOf(dev_t number) {
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return {};
    }
    const std::string self = std::to_string(::getpid());
    std::string holder;
    while (const dirent* process = ::readdir(processes)) {
        const std::string id = process->d_name;
        if (id.find_first_not_of("0123456789") != std::string::npos || id == self) {
            continue;
        }
        const std::string fds = "/proc/" + id + "/fd";
        DIR* open = ::opendir(fds.c_str());
        if (open == nullptr) {
            continue;
        }
        while (const dirent* fd = ::readdir(open)) {
            struct stat file {};
            if (fd->d_name[0] != '.' && ::stat((fds + "/" + fd->d_name).c_str(), &file) == 0 &&
                S_ISCHR(file.st_mode) && file.st_rdev == number) {
                std::ifstream comm("/proc/" + id + "/comm");
                std::string name;
                std::getline(comm, name);
                holder = (name.empty() ? "a program" : name) + " (process " + id + ")";
                break;
            }
        }
        ::closedir(open);
        if (!holder.empty()) {
            break;
        }
    }
    ::closedir(processes);
    return holder;
}

// A device that refuses to open as busy: another program has it in
// exclusive mode, or no program has it any more and the exclusive mode was
// left by one that was killed (a SIGKILL leaves it: only closing after
// TIOCNXCL, a new device or root's open clears it).
SendFailure busy(const std::string& path) {
    struct stat device {};
    const std::string holder =
        ::stat(path.c_str(), &device) == 0 ? holderOf(device.st_rdev) : std::string();
    if (!holder.empty()) {
        return {std::strerror(EBUSY), holder + " is using the device; end it and try again"};
    }
    return {std::strerror(EBUSY),
            "the device is still held in exclusive mode by an earlier run that was killed: "
            "unplug and replug the adapter, or run morvik-send once as root"};
}

SendFailure notSerial() {
    return {"not a serial device", "name a serial device such as /dev/ttyUSB0"};
}
SendFailure ptyMaster() {
    return {"a pseudo-terminal master, not a serial device",
            "name a serial device such as /dev/ttyUSB0"};
}
// What a write or drain that a signal to stop ended returns.
SendFailure stopped() {
    return {"stopped", {}};
}

// Milliseconds from now to the moment, for poll: 0 once it has passed.
int pollTime(Instant until) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::system_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

// The speeds a device is set to, for the MODE line and for the probe.
constexpr std::array<std::pair<int, speed_t>, 7> kSpeeds{{{300, B300},
                                                          {1200, B1200},
                                                          {2400, B2400},
                                                          {4800, B4800},
                                                          {9600, B9600},
                                                          {19200, B19200},
                                                          {38400, B38400}}};

// The code of a speed in baud; nothing for one the table does not have.
std::optional<speed_t> speedCode(int baud) {
    for (const auto& [speed, code] : kSpeeds) {
        if (speed == baud) {
            return code;
        }
    }
    return std::nullopt;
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
    const speed_t code = speedCode(settings.speed).value_or(B0);
    ::cfsetispeed(&mode, code);
    ::cfsetospeed(&mode, code);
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

// The line and the conversation over it: one descriptor, one owner. Every
// wait polls the device and the stop descriptor together, and looks at the
// stop before it starts, so a stop that came between two calls is seen.
class PosixSerialLine final : public SerialLine, public TncLine {
  public:
    PosixSerialLine(int fd, std::string path, std::string note)
        : fd_(fd), path_(std::move(path)), note_(std::move(note)) {
        heldDevice = fd_;
    }
    ~PosixSerialLine() override {
        heldDevice = -1;
        // What a stopped or failed write left is not sent, nor waited for
        // at close. The settings stay, as MODE leaves a port set; only the
        // claim goes.
        if (!drained_) {
            ::tcflush(fd_, TCOFLUSH);
        }
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
    PosixSerialLine(const PosixSerialLine&) = delete;
    PosixSerialLine& operator=(const PosixSerialLine&) = delete;

    Result<std::optional<Instant>> write(std::string_view bytes, Instant latest) override {
        drained_ = false;
        // Nothing goes after `latest`; once some bytes went, the rest goes
        // within the bound.
        Instant until = latest;
        Instant handedOver;
        bool started = false;
        while (!bytes.empty()) {
            if (stopRequestSignal() != 0) {
                return stopped();
            }
            const Instant before = std::chrono::system_clock::now();
            if (!started && before > latest) {
                return std::optional<Instant>();
            }
            const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
            if (count > 0) {
                handedOver = before;
                bytes.remove_prefix(static_cast<std::size_t>(count));
                if (!started) {
                    started = true;
                    until = std::chrono::system_clock::now() + kWriteBound;
                }
                continue;
            }
            if (count < 0 && errno != EAGAIN && errno != EINTR) {
                return explain(errno, path_);
            }
            switch (waitFor(POLLOUT, until)) {
                case Ready::Yes:
                    break;
                case Ready::Stopped:
                    return stopped();
                case Ready::Failed:
                    return explain(errno, path_);
                case Ready::TimeUp:
                    if (!started) {
                        return std::optional<Instant>();
                    }
                    return SendFailure{"the device took only part of the line within " +
                                           std::to_string(kWriteBound.count()) + " s",
                                       "check the adapter, the cable and that no flow "
                                       "control holds the line"};
            }
        }
        return std::optional<Instant>(handedOver);
    }

    Result<void> drain() override {
        // The driver's queue empties within the bound, or the device does
        // not send; what is left then in the adapter's own buffer takes a
        // few characters' time, for tcdrain.
        const Instant end = std::chrono::system_clock::now() + kWriteBound;
        int queued = 0;
        while (stopRequestSignal() == 0 && ::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) {
            if (std::chrono::system_clock::now() >= end) {
                return SendFailure{"the device did not send the line within " +
                                       std::to_string(kWriteBound.count()) + " s",
                                   "check the adapter, the cable and that no flow control "
                                   "holds the line"};
            }
            pollfd wait{stopRequestDescriptor(), POLLIN, 0};
            ::poll(&wait, 1, 2);
        }
        while (stopRequestSignal() == 0 && ::tcdrain(fd_) != 0) {
            if (errno != EINTR) {
                return explain(errno, path_);
            }
        }
        if (stopRequestSignal() != 0) {
            return stopped();
        }
        drained_ = true;
        return {};
    }

    [[nodiscard]] std::string settingsNote() const override { return note_; }

    TncLine& conversation() override { return *this; }

    TncSent send(std::string_view bytes) override {
        TncSent sent;
        const Result<std::optional<Instant>> handed =
            write(bytes, std::chrono::system_clock::now() + kWriteBound);
        Result<void> done;
        if (!handed) {
            done = handed.failure();
        } else if (!*handed) {
            done = SendFailure{"the device does not take the bytes within " +
                                   std::to_string(kWriteBound.count()) + " s",
                               "check the adapter"};
        } else {
            done = drain();
        }
        if (stopRequestSignal() != 0) {
            sent.stopped = true;
        } else if (!done) {
            sent.failure = done.failure();
        }
        return sent;
    }

    TncRead read(Clock::time_point deadline) override {
        TncRead got;
        const Instant until = std::chrono::system_clock::now() + (deadline - Clock::now());
        switch (waitFor(POLLIN, until)) {
            case Ready::Yes:
                break;
            case Ready::TimeUp:
                return got;
            case Ready::Stopped:
                got.stopped = true;
                return got;
            case Ready::Failed:
                got.failure = explain(errno, path_);
                return got;
        }
        std::array<char, 512> buffer{};
        const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
        if (count > 0) {
            got.bytes.assign(buffer.data(), static_cast<std::size_t>(count));
        } else if (count == 0 || errno == EIO) {
            got.failure = SendFailure{"the device hung up", "check the adapter"};
        } else if (errno == EINTR && stopRequestSignal() != 0) {
            got.stopped = true;
        } else if (errno != EAGAIN && errno != EINTR) {
            got.failure = explain(errno, path_);
        }
        return got;
    }

    void discardInput() override { ::tcflush(fd_, TCIFLUSH); }

    Clock::time_point now() override { return Clock::now(); }

    Result<void> setSpeed(int baud) override {
        const std::optional<speed_t> code = speedCode(baud);
        if (!code) {
            return SendFailure{"no such speed: " + std::to_string(baud), ""};
        }
        termios mode{};
        if (::tcgetattr(fd_, &mode) != 0) {
            return explain(errno, path_);
        }
        ::cfsetispeed(&mode, *code);
        ::cfsetospeed(&mode, *code);
        termios got{};
        if (::tcsetattr(fd_, TCSANOW, &mode) != 0 || ::tcgetattr(fd_, &got) != 0) {
            return explain(errno, path_);
        }
        if (::cfgetospeed(&got) != *code) {
            return SendFailure{"the device does not take " + std::to_string(baud) + " baud", ""};
        }
        return {};
    }

  private:
    enum class Ready { Yes, TimeUp, Stopped, Failed };

    // Waits until the device is ready for `events` (POLLOUT, POLLIN), the
    // moment passes or a stop comes; a hang-up or an error counts as ready,
    // for the call that follows to tell.
    [[nodiscard]] Ready waitFor(short events, Instant until) const {
        for (;;) {
            if (stopRequestSignal() != 0) {
                return Ready::Stopped;
            }
            std::array<pollfd, 2> waits{{{fd_, events, 0}, {stopRequestDescriptor(), POLLIN, 0}}};
            const int ready = ::poll(waits.data(), waits.size(), pollTime(until));
            if (ready < 0 && errno != EINTR) {
                return Ready::Failed;
            }
            if (ready > 0 && (waits[0].revents & (events | POLLERR | POLLHUP)) != 0) {
                return Ready::Yes;
            }
            if (ready == 0 && std::chrono::system_clock::now() >= until) {
                return Ready::TimeUp;
            }
        }
    }

    int fd_;
    std::string path_;
    std::string note_;
    bool drained_ = true;  // all that was handed over went out
    EndingSignalRestorer release_{releaseHeldDevice};
};

}  // namespace

std::string ownTerminalOf(const std::string& path) {
    struct stat device {};
    if (::stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) {
        return {};
    }
    const dev_t number = device.st_rdev;
    if (number == ::makedev(kTtyMajor, kCurrentTtyMinor)) {
        return "morvik-send's own terminal";
    }
    // The controlling terminal: field 7 of /proc/self/stat, after the name
    // in parentheses (which may hold blanks).
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    if (const std::size_t end = line.rfind(')'); end != std::string::npos) {
        std::istringstream fields(line.substr(end + 1));
        std::string state;
        long long group = 0;
        long long session = 0;
        long long terminal = 0;
        fields >> state >> group >> group >> session >> terminal;
        if (fields && terminal != 0 && static_cast<dev_t>(terminal) == number) {
            return "morvik-send's controlling terminal";
        }
    }
    constexpr std::array<const char*, 3> kStreams{"standard input", "standard output",
                                                  "standard error"};
    for (int fd = 0; fd < 3; ++fd) {
        struct stat stream {};
        if (::isatty(fd) != 0 && ::fstat(fd, &stream) == 0 && S_ISCHR(stream.st_mode) &&
            stream.st_rdev == number) {
            return std::string("morvik-send's ") + kStreams.at(static_cast<std::size_t>(fd));
        }
    }
    if (number == ::makedev(kTtyMajor, kConsoleMinor)) {
        return "the system console";
    }
    // The consoles the kernel writes its messages to; tty0 stands for the
    // virtual terminal in front.
    std::ifstream active("/sys/class/tty/console/active");
    for (std::string name; active >> name;) {
        if (name == "tty0") {
            std::ifstream front("/sys/class/tty/tty0/active");
            front >> name;
        }
        struct stat console {};
        if (name.find('/') == std::string::npos &&
            ::stat(("/dev/" + name).c_str(), &console) == 0 && S_ISCHR(console.st_mode) &&
            console.st_rdev == number) {
            return "the system console (" + name + ")";
        }
    }
    return {};
}

Result<void> checkSerialLine(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return explain(errno, path);
    }
    if (S_ISDIR(status.st_mode)) {
        return explain(EISDIR, path);
    }
    if (!S_ISCHR(status.st_mode)) {
        return notSerial();
    }
    if (major(status.st_rdev) == kPtmxMajor && minor(status.st_rdev) == kPtmxMinor) {
        return ptyMaster();
    }
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
        return explain(errno, path);
    }
    return {};
}

Result<std::unique_ptr<SerialLine>> openSerialLine(const std::string& path,
                                                   const LineSettings& settings) {
    // Without waiting for a carrier that a TNC link may never raise, and
    // without blocking later: every write waits in poll, where a stop ends it.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EBUSY) {
        return busy(path);
    }
    if (fd < 0) {
        return explain(errno, path);
    }
    auto fail = [fd](SendFailure why) {
        ::close(fd);
        return why;
    };
    termios mode{};
    if (!::isatty(fd) || ::tcgetattr(fd, &mode) != 0) {
        return fail(notSerial());
    }
    if (unsigned number = 0; ::ioctl(fd, TIOCGPTN, &number) == 0) {
        return fail(ptyMaster());
    }
    // Other programs that take the device the same way are kept out, and
    // the device is not opened by another while this one holds it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        return fail(explain(errno, path));
    }
    if (!speedCode(settings.speed)) {
        ::ioctl(fd, TIOCNXCL);
        return fail({"the device does not take " + settingsText(settings), {}});
    }
    const termios wanted = lineMode(mode, settings);
    termios got{};
    if (::tcsetattr(fd, TCSANOW, &wanted) != 0 || ::tcgetattr(fd, &got) != 0) {
        const int error = errno;
        ::ioctl(fd, TIOCNXCL);
        return fail(explain(error, path));
    }
    if (!tookLine(wanted, got)) {
        ::ioctl(fd, TIOCNXCL);
        return fail({"the device does not take " + settingsText(settings), {}});
    }
    return std::unique_ptr<SerialLine>(
        std::make_unique<PosixSerialLine>(fd, path, framingNote(got, settings)));
}

}  // namespace morvik::send
