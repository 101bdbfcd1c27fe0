// What morvik-send needs of the system, injected so that the run can be
// tested without a device or a clock: MORVIK.BAT, the environment, the
// clock and its waits, and the serial device.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "send/line_settings.h"
#include "send/send_timing.h"

namespace morvik::send {

struct FileBytes {
    std::optional<std::string> bytes;  // the whole file, when it could be read
    std::string reason;                // otherwise why not: "No such file or directory"
    bool missing = false;              // there is no file of that name
};

// A device opened and set up for sending. Closing it (the destructor) leaves
// its settings in place.
class SerialLine {
  public:
    virtual ~SerialLine() = default;
    // Hands the bytes to the device: "" or the failure with what to do.
    virtual std::string write(std::string_view bytes) = 0;
    // Waits until the device has sent what it was handed: "" or the failure.
    virtual std::string drain() = 0;
    // What of the settings the device did not take, when it took the rest:
    // "the device reports 8,N".
    [[nodiscard]] virtual std::string settingsNote() const = 0;
};

class SendSystem {
  public:
    virtual ~SendSystem() = default;
    // MORVIK.BAT in the current directory.
    virtual FileBytes readCommandFile() = 0;
    // An environment variable, when set.
    virtual std::optional<std::string> variable(const std::string& name) = 0;
    virtual Instant now() = 0;
    // The moment at which the local clock reads this time.
    virtual Instant instantOf(LocalSeconds time) = 0;
    // Returns at the moment, or at once when it has passed: true; false
    // when a signal to stop (Ctrl-C, a hang-up, a termination) came first.
    virtual bool sleepUntil(Instant moment) = 0;
    // The device opened, taken for this program alone and set up; nothing,
    // and the failure with what to do, when that cannot be done.
    virtual std::unique_ptr<SerialLine> openLine(const std::string& path,
                                                 const LineSettings& settings,
                                                 std::string& failure) = 0;
    // At the very end, once everything is closed: a signal to stop that
    // ended the wait now ends the program as it would have.
    virtual void endAsStopped() = 0;
};

// The real system (POSIX).
std::unique_ptr<SendSystem> makeSendSystem();

}  // namespace morvik::send
