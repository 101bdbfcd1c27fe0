// A pseudo-terminal standing in for the serial device of morvik-send: the
// program gets the far end's path, the test reads the near end and notes
// when each byte arrived.
//
//   PtyDevice device;
//   std::future<Arrival> arrival = device.readLine(std::chrono::seconds(5));
//   ... run morvik-send with device.path() ...
//   EXPECT_EQ(arrival.get().bytes, "\b\b\b\b\bDAY 261223142538\r\n");
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>

namespace morvik::test {

using WallClock = std::chrono::system_clock;

struct Arrival {
    std::string bytes;
    std::optional<WallClock::time_point> carriageReturnAt;  // when the CR was read
};

class PtyDevice {
  public:
    PtyDevice() {
        // The test keeps the far end open too, so the near end never sees a
        // hang-up and the settings can be read after the program has ended.
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        std::array<char, 128> name{};
        if (::ttyname_r(slave_, name.data(), name.size()) != 0) {
            throw std::runtime_error("ttyname_r failed");
        }
        path_ = name.data();
        initial_ = settings();
    }
    ~PtyDevice() {
        ::close(master_);
        ::close(slave_);
    }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    const std::string& path() const { return path_; }
    int slave() const { return slave_; }

    termios settings() const {
        termios mode{};
        ::tcgetattr(slave_, &mode);
        return mode;
    }
    const termios& initialSettings() const { return initial_; }
    // Whether the settings are still those the device had at the start.
    bool settingsUntouched() const {
        const termios now = settings();
        return now.c_cflag == initial_.c_cflag && now.c_lflag == initial_.c_lflag &&
               now.c_iflag == initial_.c_iflag && now.c_oflag == initial_.c_oflag &&
               ::cfgetospeed(&now) == ::cfgetospeed(&initial_);
    }

    // Whether the device is taken for one program alone (TIOCEXCL).
    // Whether another program may open the device now.
    bool reopenable() const {
        const int fd = ::open(path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
        return fd >= 0;
    }

    bool exclusive() const {
        int taken = 0;
        ::ioctl(slave_, TIOCGEXCL, &taken);
        return taken != 0;
    }

    // The session whose controlling terminal the device is, if any: asked
    // through the near end, as the far end answers only its own session.
    std::optional<pid_t> session() const {
        pid_t id = 0;
        if (::ioctl(master_, TIOCGSID, &id) != 0) {
            return std::nullopt;
        }
        return id;
    }

    // Reads, on a thread of its own, until a line feed arrives or the time
    // is up.
    std::future<Arrival> readLine(std::chrono::milliseconds limit) const {
        return std::async(std::launch::async, [fd = master_, limit] {
            Arrival arrival;
            const auto end = std::chrono::steady_clock::now() + limit;
            while (arrival.bytes.find('\n') == std::string::npos) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    end - std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    break;
                }
                pollfd wait{fd, POLLIN, 0};
                if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
                    continue;
                }
                std::array<char, 256> buffer{};
                const ssize_t count = ::read(fd, buffer.data(), buffer.size());
                const WallClock::time_point now = WallClock::now();
                if (count <= 0) {
                    continue;
                }
                const std::string chunk(buffer.data(), static_cast<std::size_t>(count));
                if (!arrival.carriageReturnAt && chunk.find('\r') != std::string::npos) {
                    arrival.carriageReturnAt = now;
                }
                arrival.bytes += chunk;
            }
            return arrival;
        });
    }

    // What arrives within the time given.
    std::string readFor(std::chrono::milliseconds limit) const {
        Arrival arrival = readLine(limit).get();
        return arrival.bytes;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    termios initial_{};
};

// A time zone three hours east of UTC, without daylight-saving time, so that
// the stamp is no UTC time by chance.
inline constexpr const char* kSendZone = "TZ=<+03>-3";

// The stamp that names the moment in kSendZone.
inline std::string stampAt(WallClock::time_point moment) {
    const std::time_t seconds =
        WallClock::to_time_t(std::chrono::floor<std::chrono::seconds>(moment)) + 3 * 3600;
    std::tm fields{};
    ::gmtime_r(&seconds, &fields);
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%02d%02d%02d%02d%02d%02d", fields.tm_year % 100,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    return text.data();
}

// The next whole second at least `ahead` from now.
inline WallClock::time_point secondAhead(std::chrono::milliseconds ahead) {
    return std::chrono::ceil<std::chrono::seconds>(WallClock::now() + ahead);
}

inline std::string sendCommandFile(const std::string& modeArgument, const std::string& stamp,
                                   char port) {
    return ": MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM" + std::string(1, port) + ": " + modeArgument +
           " > NUL\r\nECHO \b\b\b\b\bDAY " + stamp + " > COM" + std::string(1, port) + ":\r\n";
}

}  // namespace morvik::test
