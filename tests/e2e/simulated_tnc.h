// A TNC in command mode on a pseudo-terminal, for the runs that talk to it:
// a DAY line with a stamp sets its clock, which then runs on; "DAY" alone
// asks for the clock, answered in the mm/dd/yyyy hh:mm:ss form, or
// "?clock not set" before it was set. Every line ends with the "cmd:"
// prompt. The program gets the far end's path.
//
//   SimulatedTnc tnc;
//   ... run morvik-send with tnc.path() ...
//   EXPECT_EQ(tnc.received().substr(0, 23), "\b\b\b\b\bDAY 261223142538\r\n");
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace morvik::test {

class SimulatedTnc {
  public:
    SimulatedTnc() {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        std::array<char, 128> name{};
        if (::ttyname_r(slave_, name.data(), name.size()) != 0) {
            throw std::runtime_error("ttyname_r failed");
        }
        path_ = name.data();
        // No echo of the answers before the program sets the line up.
        termios mode{};
        ::tcgetattr(slave_, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(slave_, TCSANOW, &mode);
        listener_ = std::thread([this] { listen(); });
    }
    ~SimulatedTnc() {
        stop_ = true;
        listener_.join();
        ::close(master_);
        ::close(slave_);
    }
    SimulatedTnc(const SimulatedTnc&) = delete;
    SimulatedTnc& operator=(const SimulatedTnc&) = delete;

    const std::string& path() const { return path_; }

    // Everything the program sent.
    std::string received() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    // How often it asked for the clock.
    int clockQuestions() const { return questions_; }

  private:
    using Clock = std::chrono::system_clock;

    void listen() {
        std::string line;
        while (!stop_) {
            pollfd wait{master_, POLLIN, 0};
            if (::poll(&wait, 1, 20) <= 0 || (wait.revents & POLLIN) == 0) {
                continue;
            }
            std::array<char, 256> buffer{};
            const ssize_t count = ::read(master_, buffer.data(), buffer.size());
            if (count <= 0) {
                continue;
            }
            const Clock::time_point now = Clock::now();
            for (ssize_t i = 0; i < count; ++i) {
                const char c = buffer[static_cast<std::size_t>(i)];
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    received_ += c;
                }
                if (c == '\b') {
                    line.clear();  // the backspaces clear what was half-typed
                } else if (c == '\r') {
                    answer(line, now);
                    line.clear();
                } else if (c != '\n') {
                    line += c;
                }
            }
        }
    }

    void answer(const std::string& line, Clock::time_point now) {
        std::string reply;
        if (line.size() == 16 && line.starts_with("DAY ")) {
            set_ = std::make_pair(line.substr(4), now);
        } else if (line == "DAY") {
            ++questions_;
            reply = set_ ? clockAt(now) + "\r\n" : "?clock not set\r\n";
        }
        reply += "cmd:";
        // A reply too long for the pseudo-terminal is the test's own fault,
        // seen in what the program reports.
        const ssize_t written = ::write(master_, reply.data(), reply.size());
        static_cast<void>(written);
    }

    // The clock as set, run on since: the stamp's fields taken as if UTC,
    // for arithmetic alone.
    std::string clockAt(Clock::time_point now) const {
        const std::string& stamp = set_->first;
        std::tm fields{};
        fields.tm_year = 100 + std::stoi(stamp.substr(0, 2));
        fields.tm_mon = std::stoi(stamp.substr(2, 2)) - 1;
        fields.tm_mday = std::stoi(stamp.substr(4, 2));
        fields.tm_hour = std::stoi(stamp.substr(6, 2));
        fields.tm_min = std::stoi(stamp.substr(8, 2));
        fields.tm_sec = std::stoi(stamp.substr(10, 2));
        const auto elapsed = std::chrono::floor<std::chrono::seconds>(now - set_->second);
        const std::time_t at = ::timegm(&fields) + static_cast<std::time_t>(elapsed.count());
        std::tm shown{};
        ::gmtime_r(&at, &shown);
        std::array<char, 80> text{};  // room for any int the compiler imagines
        std::snprintf(text.data(), text.size(), "%02d/%02d/%04d %02d:%02d:%02d", shown.tm_mon + 1,
                      shown.tm_mday, shown.tm_year + 1900, shown.tm_hour, shown.tm_min,
                      shown.tm_sec);
        return text.data();
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::atomic<bool> stop_ = false;
    mutable std::mutex mutex_;
    std::string received_;
    std::atomic<int> questions_ = 0;
    std::optional<std::pair<std::string, Clock::time_point>> set_;  // listener's alone
    std::thread listener_;
};

}  // namespace morvik::test
