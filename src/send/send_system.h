// What morvik-send needs of the system, behind small interfaces injected
// into the run so that it can be tested without a file, a device or a
// clock: MORVIK.BAT, the environment, the clock and its waits, and the
// serial device. Each platform gives them all in one PlatformSendSystem.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "command_file/line_settings.h"
#include "result/result.h"
#include "send/send_timing.h"

namespace morvik::send {

// The remedy a platform gives when there is no MORVIK.BAT to read.
inline constexpr std::string_view kNoCommandFileRemedy = "run morvik in this directory first";

class CommandFileSource {
  public:
    virtual ~CommandFileSource() = default;
    // The bytes of MORVIK.BAT in the current directory (of an oversized
    // file, enough to refuse it), or why it cannot be read.
    virtual Result<std::string> readCommandFile() = 0;
};

class Environment {
  public:
    virtual ~Environment() = default;
    // An environment variable, when set.
    virtual std::optional<std::string> variable(const std::string& name) = 0;
};

class SendClock {
  public:
    virtual ~SendClock() = default;
    virtual Instant now() = 0;
    // The moment at which the local clock reads this time.
    virtual Instant instantOf(LocalSeconds time) = 0;
    // Returns at the moment, or at once when it has passed: true; false
    // when a signal to stop (Ctrl-C, a hang-up, a termination) came first.
    virtual bool sleepUntil(Instant moment) = 0;
};

// A device opened and set up for sending. Closing it (the destructor) leaves
// its settings in place.
class SerialLine {
  public:
    virtual ~SerialLine() = default;
    // Hands the bytes to the device.
    virtual Result<void> write(std::string_view bytes) = 0;
    // Waits until the device has sent what it was handed.
    virtual Result<void> drain() = 0;
    // What of the settings the device did not take, when it took the rest:
    // "the device reports 8,N".
    [[nodiscard]] virtual std::string settingsNote() const = 0;
};

class SerialDevices {
  public:
    virtual ~SerialDevices() = default;
    // The device of the command file's COMn when none is named: the n-th
    // serial port, "/dev/ttyS1" for COM2 on POSIX, "COM2" on Windows.
    [[nodiscard]] virtual std::string portOf(int comNumber) const = 0;
    // The device opened, taken for this program alone and set up, or the
    // failure with what to do.
    virtual Result<std::unique_ptr<SerialLine>> openLine(const std::string& path,
                                                         const LineSettings& settings) = 0;
};

// The parts of the system one run uses.
struct SendSystem {
    CommandFileSource& commandFile;
    Environment& environment;
    SendClock& clock;
    SerialDevices& devices;
};

// A platform's system, all parts in one, with what only the end of the
// program needs.
class PlatformSendSystem : public CommandFileSource,
                           public Environment,
                           public SendClock,
                           public SerialDevices {
  public:
    SendSystem parts() { return {*this, *this, *this, *this}; }
    // At the very end, once everything is closed: a signal to stop that
    // ended the wait now ends the program as it would have.
    virtual void endAsStopped() = 0;
};

// The real system of this platform.
std::unique_ptr<PlatformSendSystem> makeSendSystem();

}  // namespace morvik::send
