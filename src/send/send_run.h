// morvik-send: reads MORVIK.BAT in the current directory and sends its DAY
// line to the serial device so that the CR arrives at the stamp's moment.
//
//   morvik-send [--dry-run] [--exact] [--require-sync] [--verify] [--probe] [DEVICE]
//
//   StandardStreamsReport report;  // each line shown as it is known
//   const SendOutcome outcome = runSend(arguments, system->parts(), report);
//   if (outcome.stopped) system->endAsStopped();
//   return outcome.exitStatus;
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "send/send_report.h"
#include "send/send_system.h"

namespace morvik::send {

// Exit statuses.
inline constexpr int kSent = 0;     // sent, or shown with --dry-run, --help, --version
inline constexpr int kFailed = 1;   // the system failed: the file, the device, the clock
inline constexpr int kRefused = 2;  // the file or the command line was refused

struct SendOutcome {
    int exitStatus = kSent;
    bool sent = false;     // the line went to the device
    bool stopped = false;  // a signal to stop ended the run
};

// The arguments after the program's name. The sink gets each line of the report
// as it becomes known.
SendOutcome runSend(std::span<const std::string_view> arguments, const SendSystem& system,
                    SendReport& sink);

// What --help shows.
std::string_view sendHelpText();

}  // namespace morvik::send
