// The serial line as the conversation with the TNC sees it: bytes out, bytes
// in by a deadline, and the speed. Injected, so that listening, reading the
// clock back and finding the speed are tested with a double.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "failure/result.h"

namespace morvik::send {

struct TncRead {
    std::string bytes;                     // what came: empty when the deadline passed first
    bool stopped = false;                  // a signal to stop ended the wait
    std::optional<SendFailure> failure{};  // the device failed
};

struct TncSent {
    bool stopped = false;  // a signal to stop ended the write: perhaps not all went out
    std::optional<SendFailure> failure{};  // the device failed
    [[nodiscard]] bool ok() const { return !stopped && !failure; }
};

class TncLine {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~TncLine() = default;
    // Hands the bytes to the device and waits until they are on the line.
    virtual TncSent send(std::string_view bytes) = 0;
    // Returns as soon as some bytes have come, or at the deadline with none.
    virtual TncRead read(Clock::time_point deadline) = 0;
    // Drops what came and was not read: what the TNC said before a command
    // is no answer to it.
    virtual void discardInput() = 0;
    virtual Clock::time_point now() = 0;
    // Sets both directions to the speed in baud.
    virtual Result<void> setSpeed(int baud) = 0;
};

}  // namespace morvik::send
