// A TNC in command mode on the far end of a pseudo-terminal, for the tests of
// morvik-send and of its conversation with the TNC. The program opens path();
// a thread of the simulation reads the near end, echoes, takes the clock
// command and answers as the TNC's firmware would, and notes when each CR
// came and what clock stamp it brought.
//
//   SimulatedTnc tnc({.readBack = TncBehaviour::ReadBack::MonthDayYear});
//   ... run morvik-send with tnc.path() ...
//   ASSERT_TRUE(tnc.waitForLines(1, 5s));
//   EXPECT_EQ(tnc.lines()[0].stamp, "261225031005");
//
// The pseudo-terminal has no speed of its own: the speed is the one the
// program set on the device, read back from it. The thread ends with the
// object, or by itself after the lifetime given.
#pragma once

#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace morvik::test {

struct TncBehaviour {
    enum class Mode {
        Command,  // echoes, executes each line at CR, prompts
        Silent,   // off, or not connected: takes everything, says nothing
        Kiss,     // says nothing until the KISS exit C0 FF C0, then in command mode
    };
    // How the clock reads back to the command word alone.
    enum class ReadBack {
        DaytimeWord,       // "DAYTIME 03-Mar-16 18:05:45"; never set: "?clock not set"
        DayMonthYear,      // "03-Mar-16 18:05:45"; never set: "?clock not set"
        MonthDayYear,      // "12/25/2026 03:10:05"; never set: "01/00/2000 00:00:00"
        MonthDayYearWord,  // "DAYTIME 12/25/2026 03:10:05"; never set as above with the word
    };
    Mode mode = Mode::Command;
    ReadBack readBack = ReadBack::DaytimeWord;
    bool echo = true;
    std::string prompt = "cmd:";
    bool takesClock = true;           // false: the set is answered as usual but the clock stays
    std::string errorAnswer{};        // when not empty, every command line gets this answer
    std::optional<speed_t> onlyAt{};  // at another speed every byte arrives as noise
    // The clock before any set; never set when empty.
    std::optional<std::chrono::local_seconds> clock{};
    // How long the TNC thinks after the echo of a command line before its
    // answer and prompt come.
    std::chrono::milliseconds answerDelay{0};
    // Monitored traffic the TNC shows unasked right after the echo of each
    // command line, before its answer ("N0CALL>APRS <UI>:\r\n?APRS?\r\n").
    std::string monitored{};
    // What waits in the device's input before the program opens it: an
    // answer nobody read, a prompt, noise.
    std::string stale{};
    // The bits of a character on the line (start, data, parity, stop):
    // when set, what the TNC sends is paced at that many bits per character
    // at the device's speed, as a real line carries it; unset, it comes at
    // once. A pseudo-terminal keeps no parity, so the framing is given here.
    std::optional<int> characterBits{};
    // A clock of the TNC's own, for measuring it: before any set it reads
    // the system's time in the zone UTC+`zone` plus this offset (instead of
    // `clock`). Paced, a command's CR reaches it a character's time after
    // the one before it, as on a real line.
    std::optional<std::chrono::nanoseconds> clockOffset{};
    std::chrono::seconds zone{};
    // How fast its crystal runs, in parts per million: below zero it falls
    // behind.
    double clockPpm = 0;
    // Whether a set keeps the phase of its tick and takes only the seconds
    // count; otherwise its tick restarts at the set's CR.
    bool keepsPhase = false;
};

struct TncCommandLine {
    std::string text;  // the line as the TNC took it, backspaces applied
    std::chrono::system_clock::time_point carriageReturnAt;  // when its CR came
    std::optional<std::string> stamp;  // the digits of a clock set it took as such
};

class SimulatedTnc {
  public:
    explicit SimulatedTnc(TncBehaviour behaviour = {},
                          std::chrono::milliseconds lifetime = std::chrono::seconds(60));
    ~SimulatedTnc();
    SimulatedTnc(const SimulatedTnc&) = delete;
    SimulatedTnc& operator=(const SimulatedTnc&) = delete;

    // The device the program opens.
    const std::string& path() const { return path_; }
    // The device's settings now (as the program set them).
    termios settings() const;

    // The command lines so far, each at its CR.
    std::vector<TncCommandLine> lines() const;
    // Waits until `count` command lines have come; false at the deadline.
    bool waitForLines(std::size_t count, std::chrono::milliseconds deadline) const;
    // When each CR came, in every mode (a silent TNC too).
    std::vector<std::chrono::system_clock::time_point> carriageReturns() const;
    // Every byte that came, as it came.
    std::string received() const;
    // Every byte the TNC sent.
    std::string sent() const;
    // What the TNC's clock reads now, when it was ever set.
    std::optional<std::chrono::local_seconds> clockNow() const;
    // The mode the TNC is in now: Command once it has left KISS mode.
    TncBehaviour::Mode mode() const;

  private:
    // Bytes the TNC has to send, not before `due`.
    struct Outgoing {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
    };

    void run(std::chrono::steady_clock::time_point end);
    std::chrono::steady_clock::time_point nextWriteAt() const;
    void sendDue(std::chrono::steady_clock::time_point now);
    // Queues bytes to send, after what is queued and not before `after`
    // from now.
    void queue(std::string bytes, std::chrono::milliseconds after = {});
    // `reached`: when the character's last bit reached the TNC.
    void take(char c, std::chrono::system_clock::time_point arrived,
              std::chrono::system_clock::time_point reached);
    void execute(const std::string& line, std::chrono::system_clock::time_point at,
                 std::chrono::system_clock::time_point reached);
    std::string clockAnswer(std::chrono::system_clock::time_point at) const;
    // What the clock reads at that instant, with its fraction.
    std::optional<std::chrono::local_time<std::chrono::nanoseconds>> clockAt(
        std::chrono::system_clock::time_point at) const;
    std::chrono::nanoseconds characterTime() const;

    TncBehaviour behaviour_;
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<TncCommandLine> lines_;
    std::vector<std::chrono::system_clock::time_point> carriageReturns_;
    std::string received_;
    std::string sent_;
    std::atomic<TncBehaviour::Mode> mode_;
    std::deque<Outgoing> pending_;
    std::chrono::steady_clock::time_point lineFreeAt_{};  // paced: the last character's end
    std::string kissTail_;  // the last bytes in KISS mode, for the exit
    std::string typed_;     // the command line being typed
    // The clock: what it read, with its fraction, at the moment it was set.
    std::optional<std::chrono::local_time<std::chrono::nanoseconds>> clockSetTo_;
    std::chrono::system_clock::time_point clockSetAt_;
    std::chrono::system_clock::time_point inputFreeAt_{};  // paced: the last character's end
    std::thread thread_;
};

}  // namespace morvik::test
