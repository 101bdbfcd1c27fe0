// What the POSIX end-to-end tests of the real morvik share: the program
// started in a temporary directory with its clock stood still (the texts a
// run shows and writes are in support/transcripts.h).
//
//   TempDir directory;
//   directory.write("TNC.INI", kValidSettingsFile);
//   const PipedRun run = runPiped(morvikIn(directory), PipedInput::devNull());
//   EXPECT_EQ(run.out, normalRunTranscript());
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/child.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {

// faketime's absolute form stands the clock still at that moment (hundredths
// 0); its "@" form would start the clock there and let it run on. With
// TZ=UTC the stamp is 10:59:59 plus one second, carried into the hour:
// kFixedStamp.
inline constexpr std::string_view kFixedTime = "2000-01-01 10:59:59";

// libfaketime, preloaded directly rather than through the faketime program,
// which would stand between the test and the child as a process of its own
// (signals, exit status, resource limits would meet that process instead).
inline std::string faketimeLibrary() {
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates{"/usr/lib/faketime/libfaketime.so.1",
                                     "/usr/local/lib/faketime/libfaketime.so.1",
                                     "/usr/lib64/faketime/libfaketime.so.1"};
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib", error)) {
        candidates.push_back(entry.path() / "faketime/libfaketime.so.1");
    }
    for (const fs::path& candidate : candidates) {
        if (fs::exists(candidate, error)) {
            return candidate.string();
        }
    }
    throw std::runtime_error("libfaketime not found: install Debian's faketime");
}

// A terminal that takes colour, the clock as it is.
inline std::vector<std::string> realClockEnvironment(std::string_view zone = "UTC") {
    return withVariable(withVariable(baseEnvironment(), "TERM=xterm"), "TZ=" + std::string(zone));
}

// The clock stands at `time` in time zone `zone`; the monotonic clock runs on,
// so the console's timeouts and pauses still pass. libfaketime keeps a shared
// memory descriptor of its own open in the program (the lowest free one) and
// removes the memory only when the program ends normally: runs that count
// descriptors, close a standard stream or are killed take the real clock.
inline std::vector<std::string> fixedClockEnvironment(std::string_view time = kFixedTime,
                                                      std::string_view zone = "UTC") {
    std::vector<std::string> env = realClockEnvironment(zone);
    env = withVariable(env, "LD_PRELOAD=" + faketimeLibrary());
    env = withVariable(env, "FAKETIME=" + std::string(time));
    return withVariable(env, "FAKETIME_DONT_FAKE_MONOTONIC=1");
}

// The clock as it is, and the fault hooks preloaded: the program sends
// itself `signalNumber` right before it renames a finished file onto `name`.
inline std::vector<std::string> signalBeforeRenamingOnto(std::string_view name, int signalNumber) {
    std::vector<std::string> env = realClockEnvironment();
    env = withVariable(env, std::string("LD_PRELOAD=") + MORVIK_FAULT_HOOKS);
    env = withVariable(env, "MORVIK_TEST_RENAME_ONTO=" + std::string(name));
    return withVariable(env, "MORVIK_TEST_RENAME_SIGNAL=" + std::to_string(signalNumber));
}

// The clock as it is, and the fault hooks preloaded: the program sends
// itself `signalNumber` right after it has created a temporary file, before
// the open returns.
inline std::vector<std::string> signalAfterCreatingTemporaryFile(int signalNumber) {
    std::vector<std::string> env = realClockEnvironment();
    env = withVariable(env, std::string("LD_PRELOAD=") + MORVIK_FAULT_HOOKS);
    return withVariable(env, "MORVIK_TEST_CREATE_SIGNAL=" + std::to_string(signalNumber));
}

// Built with AddressSanitizer (and UndefinedBehaviorSanitizer with it): the
// sanitizers' run-time needs file descriptors of its own (its check that
// memory is readable opens a pipe), so runs short of descriptors say nothing
// about the program itself.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kBuiltWithSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kBuiltWithSanitizers = true;
#else
inline constexpr bool kBuiltWithSanitizers = false;
#endif
#else
inline constexpr bool kBuiltWithSanitizers = false;
#endif

// libfaketime cannot be preloaded into a program built with
// AddressSanitizer: both take over the clock functions while the program
// starts, and the run hangs. A sanitized build skips the runs on a clock that
// stands still; the plain build runs them all.
#define MORVIK_NEEDS_FIXED_CLOCK()                                                \
    do {                                                                          \
        if (::morvik::test::kBuiltWithSanitizers) {                               \
            GTEST_SKIP() << "libfaketime does not load into a sanitized program"; \
        }                                                                         \
    } while (false)

inline Command morvikIn(const TempDir& directory,
                        std::vector<std::string> env = fixedClockEnvironment()) {
    return Command{{MORVIK_BINARY}, std::move(env), directory.path()};
}

// The terminal turns LF into CR LF whenever it is not in raw mode, so a line
// end the program writes as CR LF may arrive as CR CR LF; this undoes that.
inline std::string asWritten(std::string shown) {
    for (std::size_t at = shown.find("\r\r\n"); at != std::string::npos;
         at = shown.find("\r\r\n", at + 1)) {
        shown.erase(at, 1);
    }
    return shown;
}

inline std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

}  // namespace morvik::test
