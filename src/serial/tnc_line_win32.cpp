/*
 * Adapts an open COM port to the conversation's line: a send is a write followed by a drain, a
 * read is one bounded wait, and outcomes come back as TncSent and TncRead.
 */
#include "serial/tnc_line_win32.h"

#include <algorithm>

namespace morvik::send {

namespace {

class Win32TncLine final : public TncLine {
  public:
    explicit Win32TncLine(Win32SerialLine& port) : port_(port) {}

    TncSent send(std::string_view bytes) override {
        TncSent sent;
        const Result<std::optional<Instant>> handed =
            port_.write(bytes, std::chrono::system_clock::now() + kWriteBound);
        Result<void> done;
        if (!handed) {
            done = handed.failure();
        } else if (!*handed) {
            done = SendFailure{"the port took none of the bytes", "check the adapter"};
        } else {
            done = port_.drain();
        }
        if (!done) {
            // Asked before the failure is passed on: with the stop event set, an unsuccessful send
            // counts as stopped and carries no failure.
            if (port_.stopped()) {
                sent.stopped = true;
            } else {
                sent.failure = done.failure();
            }
        }
        return sent;
    }

    TncRead read(Clock::time_point deadline) override {
        TncRead got;
        // Rounded up, so 0.4 ms left waits 1 ms, not 0. A deadline already past gives 0; one 90 s
        // away is cut to 60 s, so an empty read may return before it.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        Result<PortRead> read = port_.read(
            std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(60'000)));
        if (!read) {
            got.failure = read.failure();
            return got;
        }
        got.bytes = std::move(read->bytes);
        got.stopped = read->stopped;
        return got;
    }

    void discardInput() override { port_.discardInput(); }

    Clock::time_point now() override { return Clock::now(); }

    Result<void> setSpeed(int baud) override { return port_.setSpeed(baud); }

  private:
    Win32SerialLine& port_;
};

}  // namespace

// The line keeps a reference, so the port must outlive it.
std::unique_ptr<TncLine> makeTncLine(Win32SerialLine& port) {
    return std::make_unique<Win32TncLine>(port);
}

}  // namespace morvik::send
