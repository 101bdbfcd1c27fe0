// morvik-send, the real program, started in a test directory with the
// time zone of send_device.h, and the texts its reports are built from.
//
//   const PipedRun run = runSend(directory, {device.path()});
//   EXPECT_EQ(arrival.get().bytes, dayLineFor(stamp));
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "e2e/send_device.h"
#include "support/child.h"
#include "support/temp_dir.h"

namespace morvik::test {

inline std::vector<std::string> sendEnvironment() {
    return withVariable(baseEnvironment(), kSendZone);
}

inline PipedRun runSend(const TempDir& directory, std::vector<std::string> arguments,
                        std::vector<std::string> env = sendEnvironment()) {
    arguments.insert(arguments.begin(), MORVIK_SEND_BINARY);
    return runPiped(Command{arguments, std::move(env), directory.path()}, PipedInput::devNull(),
                    std::chrono::seconds(15));
}

inline std::string dayLineFor(const std::string& stamp) {
    return "\b\b\b\b\bDAY " + stamp + "\r\n";
}

// Whether a run that failed before it sent showed only what it knew by then:
// the PC clock's state, the report's first line.
inline bool onlyTheClockLine(const std::string& out) {
    return out.starts_with("morvik-send: PC clock") && out.find('\n') == out.size() - 1;
}

// "14:05:38" of a stamp.
inline std::string timeOf(const std::string& stamp) {
    return stamp.substr(6, 2) + ":" + stamp.substr(8, 2) + ":" + stamp.substr(10, 2);
}

}  // namespace morvik::test
