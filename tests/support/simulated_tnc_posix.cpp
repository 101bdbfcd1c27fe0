/*
 * Plays a TNC behind a pseudo-terminal: the program opens the slave side while a thread works the
 * master side. The thread reads what arrives, passes characters that come at its speed to take,
 * which edits the line and hands it to execute at a CR. Echoes and answers are queued, and sendDue
 * writes them when their time comes. The record of the conversation and the clock's setting are
 * shared with the test's thread under mutex_, while the queue and the half-typed line belong to
 * the TNC's thread.
 */
#include "support/simulated_tnc_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace morvik::test {

namespace {

using namespace std::chrono;

// A command may shorten this word from the end down to two letters: DA, DAY and DAYTIME all match.
constexpr std::string_view kClockWord = "DAYTIME";
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool allDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Needs two digits at the position; execute has checked that the whole stamp is digits, 10 or 12
// of them.
int twoDigits(const std::string& text, std::size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// The stamp's time, the year in 2000 to 2099; nothing when a field is out of
// range (the days of the month are not checked, as on the oldest firmware).
std::optional<local_seconds> stampTime(const std::string& digits) {
    const int month = twoDigits(digits, 2);
    const int day = twoDigits(digits, 4);
    const int hour = twoDigits(digits, 6);
    const int minute = twoDigits(digits, 8);
    const int second = digits.size() == 12 ? twoDigits(digits, 10) : 0;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const year_month_day date{year(2000 + twoDigits(digits, 0)),
                              std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(1)};
    // Counting days on from the first lets a day past the month's end roll over: 240230 becomes 1
    // March 2024.
    return local_days(date) + days(day - 1) + hours(hour) + minutes(minute) + seconds(second);
}

}  // namespace

SimulatedTnc::SimulatedTnc(TncBehaviour behaviour, milliseconds lifetime)
    : behaviour_(std::move(behaviour)), mode_(behaviour_.mode) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Raw until the program sets the device up, so that nothing the TNC
    // sends is echoed back to it by the terminal's line discipline.
    termios mode{};
    ::tcgetattr(slave_, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave_, TCSANOW, &mode);
    std::array<char, 128> name{};
    if (::ttyname_r(slave_, name.data(), name.size()) != 0) {
        throw std::runtime_error("ttyname_r failed");
    }
    path_ = name.data();
    // Written to the master before the thread starts, so these bytes already wait as input when
    // the program opens the device. The master does not block, so a short count is treated as an
    // error.
    if (!behaviour_.stale.empty() &&
        ::write(master_, behaviour_.stale.data(), behaviour_.stale.size()) !=
            static_cast<ssize_t>(behaviour_.stale.size())) {
        throw std::runtime_error("the stale input did not fit");
    }
    clockSetAt_ = system_clock::now();
    if (behaviour_.clockOffset) {
        clockSetTo_ = local_time<nanoseconds>(clockSetAt_.time_since_epoch() + behaviour_.zone) +
                      *behaviour_.clockOffset;
    } else if (behaviour_.clock) {
        clockSetTo_ = *behaviour_.clock;
    }
    const auto end = steady_clock::now() + lifetime;
    // Started last, since run reads the descriptors and the clock setting made above.
    thread_ = std::thread([this, end] { run(end); });
}

// The thread is joined before the descriptors are closed, since it polls and reads them; it waits
// at most about 10 ms before looking at stop_.
SimulatedTnc::~SimulatedTnc() {
    stop_ = true;
    thread_.join();
    ::close(master_);
    ::close(slave_);
}

// The slave side is one terminal however many times it is opened, so this shows the speed and
// modes the program has set through its own descriptor.
termios SimulatedTnc::settings() const {
    termios mode{};
    ::tcgetattr(slave_, &mode);
    return mode;
}

std::vector<TncCommandLine> SimulatedTnc::lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
}

// Lines already executed count too, and false means the deadline passed first. A line is counted
// once its answer is queued, which may be before the answer has been sent.
bool SimulatedTnc::waitForLines(std::size_t count, milliseconds deadline) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return lines_.size() >= count; });
}

// Holds a time for each CR that arrived, even at the wrong speed or in a mode that executes
// nothing, so there can be more of them than lines.
std::vector<system_clock::time_point> SimulatedTnc::carriageReturns() const {
    const std::lock_guard lock(mutex_);
    return carriageReturns_;
}

std::string SimulatedTnc::received() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

// Only bytes already written by sendDue; queued ones and the stale input are not in it.
std::string SimulatedTnc::sent() const {
    const std::lock_guard lock(mutex_);
    return sent_;
}

std::optional<local_seconds> SimulatedTnc::clockNow() const {
    const std::lock_guard lock(mutex_);
    const std::optional<local_time<nanoseconds>> time = clockAt(system_clock::now());
    if (!time) {
        return std::nullopt;
    }
    return floor<seconds>(*time);
}

// The caller holds mutex_, as the setting and its moment must be read as a pair. The drift grows
// with the time since the setting: at 50 ppm, 100 s later the clock is 5 ms ahead.
std::optional<local_time<nanoseconds>> SimulatedTnc::clockAt(system_clock::time_point at) const {
    if (!clockSetTo_) {
        return std::nullopt;
    }
    const auto since = duration_cast<nanoseconds>(at - clockSetAt_);
    return *clockSetTo_ + since +
           nanoseconds(
               std::llround(static_cast<double>(since.count()) * behaviour_.clockPpm * 1e-6));
}

void SimulatedTnc::run(steady_clock::time_point end) {
    while (!stop_ && steady_clock::now() < end) {
        const steady_clock::time_point now = steady_clock::now();
        sendDue(now);
        // Woken for the next byte due, or every 10 ms to look at the input.
        milliseconds wait{10};
        if (!pending_.empty()) {
            const auto next = nextWriteAt();
            // Rounded up so that the loop does not spin through the last fraction of a
            // millisecond; an overdue piece gives 0, and the cap keeps stop_ and the input
            // watched.
            wait = std::clamp(ceil<milliseconds>(next - now), 0ms, 10ms);
        }
        pollfd input{master_, POLLIN, 0};
        if (::poll(&input, 1, static_cast<int>(wait.count())) <= 0 ||
            (input.revents & POLLIN) == 0) {
            continue;
        }
        std::array<char, 256> buffer{};
        const ssize_t count = ::read(master_, buffer.data(), buffer.size());
        const system_clock::time_point arrived = system_clock::now();
        if (count <= 0) {
            continue;
        }
        const termios mode = settings();
        const bool atItsSpeed = !behaviour_.onlyAt || ::cfgetospeed(&mode) == *behaviour_.onlyAt;
        {
            // Released before the characters are acted on, since execute locks mutex_ itself.
            const std::lock_guard lock(mutex_);
            received_.append(buffer.data(), static_cast<std::size_t>(count));
            for (ssize_t i = 0; i < count; ++i) {
                if (buffer[static_cast<std::size_t>(i)] == '\r') {
                    carriageReturns_.push_back(arrived);
                }
            }
        }
        for (ssize_t i = 0; i < count; ++i) {
            system_clock::time_point reached = arrived;
            if (behaviour_.characterBits) {
                // Bytes read together are spread out as on a serial line, each ending a
                // character's time after the one before. At 9600 baud and 10 bits, three read at
                // once end about 1.04, 2.08 and 3.12 ms later.
                reached = std::max(arrived, inputFreeAt_) +
                          duration_cast<system_clock::duration>(characterTime());
                inputFreeAt_ = reached;
            }
            if (atItsSpeed) {
                take(buffer[static_cast<std::size_t>(i)], arrived, reached);
            } else if (mode_ == TncBehaviour::Mode::Command && behaviour_.echo) {
                // At another speed a character arrives as a framing error,
                // and what the TNC echoes is noise again on the program's side.
                queue("\xf8");
            }
        }
    }
}

steady_clock::time_point SimulatedTnc::nextWriteAt() const {
    if (!behaviour_.characterBits) {
        return pending_.front().due;
    }
    // Paced: a character is read at the far end once its last bit is on
    // the line, a character's time after the line was free for it.
    return std::max(pending_.front().due, lineFreeAt_) + characterTime();
}

void SimulatedTnc::sendDue(steady_clock::time_point now) {
    const bool paced = behaviour_.characterBits.has_value();
    while (!pending_.empty() && nextWriteAt() <= now) {
        // Taken before the write and kept as the time the line is free, instead of the time of
        // waking, so that late wake-ups do not add up over a long answer.
        const steady_clock::time_point at = nextWriteAt();
        std::string& bytes = pending_.front().bytes;
        const ssize_t count = ::write(master_, bytes.data(), paced ? 1 : bytes.size());
        if (count <= 0) {
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            sent_.append(bytes, 0, static_cast<std::size_t>(count));
        }
        bytes.erase(0, static_cast<std::size_t>(count));
        lineFreeAt_ = at;
        if (bytes.empty()) {
            pending_.pop_front();
        }
    }
}

// Reads the speed afresh, so a change by the program counts from the next calculation. At 1200
// baud and 10 bits it gives 8,333,333 ns; a speed missing from the table is taken as 9600.
nanoseconds SimulatedTnc::characterTime() const {
    const termios mode = settings();
    const speed_t code = ::cfgetospeed(&mode);
    struct Speed {
        speed_t code;
        int baud;
    };
    static constexpr std::array<Speed, 7> kSpeeds = {{{B300, 300},
                                                      {B1200, 1200},
                                                      {B2400, 2400},
                                                      {B4800, 4800},
                                                      {B9600, 9600},
                                                      {B19200, 19200},
                                                      {B38400, 38400}}};
    int baud = 9600;
    for (const Speed& speed : kSpeeds) {
        if (speed.code == code) {
            baud = speed.baud;
        }
    }
    return nanoseconds(1'000'000'000LL * behaviour_.characterBits.value_or(10) / baud);
}

// Pieces leave in the order queued, whatever their due times: an echo queued behind a delayed
// answer waits for that answer. An empty text queues nothing, so callers may pass empty behaviour
// strings.
void SimulatedTnc::queue(std::string bytes, milliseconds after) {
    if (!bytes.empty()) {
        pending_.push_back({steady_clock::now() + after, std::move(bytes)});
    }
}

TncBehaviour::Mode SimulatedTnc::mode() const {
    return mode_;
}

void SimulatedTnc::take(char c, system_clock::time_point arrived,
                        system_clock::time_point reached) {
    if (mode_ == TncBehaviour::Mode::Silent) {
        return;
    }
    if (mode_ == TncBehaviour::Mode::Kiss) {
        // Keeps the last three bytes, so the sequence is found even when split over reads or
        // preceded by other data: a tail of three grows to four and loses its first.
        kissTail_ = (kissTail_ + c).substr(kissTail_.size() >= 2 ? kissTail_.size() - 2 : 0);
        if (kissTail_ == "\xc0\xff\xc0") {
            mode_ = TncBehaviour::Mode::Command;
            kissTail_.clear();
        }
        return;
    }
    const bool echo = behaviour_.echo;
    if (c == '\r') {
        if (echo) {
            queue("\r\n");
        }
        queue(behaviour_.monitored);
        execute(typed_, arrived, reached);
        typed_.clear();
    } else if (c == '\b' || c == '\x7f') {
        if (!typed_.empty()) {
            typed_.pop_back();
            if (echo) {
                queue("\b \b");
            }
        }
    } else if (c == '\x03' || c == '\n') {
        // Ctrl-C in command mode leaves it there; a line feed is ignored.
    } else {
        typed_ += c;
        if (echo) {
            queue(std::string(1, c));
        }
    }
}

// Sends the answer of the first case that fits, then the prompt. An error answer set in the
// behaviour overrides even a valid command, though not a bare CR. The clock is read and set as of
// reached, while at goes into the record.
void SimulatedTnc::execute(const std::string& typed, system_clock::time_point at,
                           system_clock::time_point reached) {
    TncCommandLine line{typed, at, std::nullopt};
    const std::string text = trimmed(typed);
    const std::size_t blank = text.find(' ');
    const std::string word = upper(text.substr(0, blank));
    const std::string argument = blank == std::string::npos ? "" : trimmed(text.substr(blank));
    std::string answer;
    if (text.empty()) {
        // A CR alone: only the prompt.
    } else if (!behaviour_.errorAnswer.empty()) {
        answer = behaviour_.errorAnswer;
    } else if (word.size() < 2 || word.size() > kClockWord.size() ||
               kClockWord.substr(0, word.size()) != word) {
        answer = "EH?";
    } else if (argument.empty()) {
        answer = clockAnswer(reached);
    } else if (!allDigits(argument) || (argument.size() != 10 && argument.size() != 12)) {
        answer = "?bad";
    } else if (const std::optional<local_seconds> time = stampTime(argument)) {
        line.stamp = argument;
        if (behaviour_.takesClock) {
            const std::lock_guard lock(mutex_);
            // Keeping its phase, the TNC takes the count and goes on to its
            // next tick from where its second was.
            const std::optional<local_time<nanoseconds>> was = clockAt(reached);
            // A clock reading 12:00:07.300 that is given 12:30 goes to 12:30:00.300 and ticks 700
            // ms later; without the phase, or with no clock set, it starts on a whole second.
            const nanoseconds phase =
                behaviour_.keepsPhase && was ? *was - floor<seconds>(*was) : nanoseconds(0);
            clockSetTo_ = *time + phase;
            clockSetAt_ = reached;
        }
    } else {
        answer = "Value out of range";
    }
    queue((answer.empty() ? "" : answer + "\r\n") + behaviour_.prompt, behaviour_.answerDelay);
    // Locked only now, because clockAnswer above takes the same mutex.
    const std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
}

// Fractions of a second are cut, not rounded. 5 March 2024 at 14:07:09 reads 03/05/2024 14:07:09
// with the month first and 05-Mar-24 14:07:09 otherwise, after the command word in the Word forms.
std::string SimulatedTnc::clockAnswer(system_clock::time_point at) const {
    using ReadBack = TncBehaviour::ReadBack;
    const ReadBack form = behaviour_.readBack;
    const bool word = form == ReadBack::DaytimeWord || form == ReadBack::MonthDayYearWord;
    const bool monthFirst = form == ReadBack::MonthDayYear || form == ReadBack::MonthDayYearWord;
    const std::string prefix = word ? "DAYTIME " : "";
    std::optional<local_seconds> time;
    {
        const std::lock_guard lock(mutex_);
        if (const std::optional<local_time<nanoseconds>> reads = clockAt(at)) {
            time = floor<seconds>(*reads);
        }
    }
    if (!time) {
        // An unset clock still answers in the month-first forms, with day 00, which is no real
        // date; the others give an error without the word.
        return monthFirst ? prefix + "01/00/2000 00:00:00" : "?clock not set";
    }
    const local_days day = floor<days>(*time);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{*time - day};
    std::array<char, 64> text{};
    const int hour = static_cast<int>(clock.hours().count());
    const int minute = static_cast<int>(clock.minutes().count());
    const int second = static_cast<int>(clock.seconds().count());
    if (monthFirst) {
        std::snprintf(text.data(), text.size(), "%02u/%02u/%04d %02d:%02d:%02d",
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                      static_cast<int>(date.year()), hour, minute, second);
    } else {
        std::snprintf(text.data(), text.size(), "%02u-%s-%02d %02d:%02d:%02d",
                      static_cast<unsigned>(date.day()),
                      kMonths[static_cast<unsigned>(date.month()) - 1],
                      static_cast<int>(date.year()) % 100, hour, minute, second);
    }
    return prefix + text.data();
}

}  // namespace morvik::test
