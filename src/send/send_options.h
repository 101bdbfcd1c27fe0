// The command line of morvik-send:
//
//   morvik-send [--dry-run] [--exact] [--require-sync] [--verify] [--probe] [DEVICE]
//   morvik-send --measure [--require-sync] [DEVICE]
//   morvik-send --history
//
// with --help (also /? and -?) and --version; "--" ends the options.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvik::send {

struct SendOptions {
    bool dryRun = false;
    bool exact = false;
    bool requireSync = false;
    bool verify = false;
    bool probe = false;
    bool measure = false;  // only measure the TNC's clock
    bool history = false;  // show TNCCLOCK.LOG
    bool help = false;
    bool version = false;
    std::optional<std::string> device;
    std::string problem;  // a usage error: "unknown option \"-x\""
};

// A device's name without the blanks and quotes around it, which cmd's
// "set MORVIK_COM1=COM5 && ..." or a quoted value leaves there: DEVICE and
// MORVIK_COMn are taken so.
std::string_view bareName(std::string_view name);

// The arguments after the program's name; reading stops at the first problem.
SendOptions readSendOptions(std::span<const std::string_view> arguments);

}  // namespace morvik::send
