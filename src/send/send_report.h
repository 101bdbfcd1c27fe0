// Where morvik-send's report goes: each line as soon as it is known (the PC
// clock before the wait, the line sent, the TNC's answer, what the probe
// and the check found), so that a person at the terminal or the journal
// sees the run's progress rather than everything at its end.
//
//   StandardStreamsReport report;
//   const SendOutcome outcome = runSend(arguments, system->parts(), report);
#pragma once

#include <string_view>

namespace morvik::send {

class SendReport {
  public:
    virtual ~SendReport() = default;
    // Text for the standard output: a line of the report, the help, the
    // version notice. Shown before the call returns.
    virtual void out(std::string_view text) = 0;
    // A line on what failed or was refused, for the standard error.
    virtual void err(std::string_view text) = 0;
};

// The process's standard output and error, written whole (a byte 0 does not
// end a line) and flushed at every call.
class StandardStreamsReport final : public SendReport {
  public:
    void out(std::string_view text) override;
    void err(std::string_view text) override;
    // Whether everything for the standard output reached it.
    [[nodiscard]] bool shown() const { return shown_; }

  private:
    bool shown_ = true;
};

}  // namespace morvik::send
