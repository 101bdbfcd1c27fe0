// Runs a program with standard streams that runPiped (child.h) does not
// offer: standard output closed, a pipe whose reader has gone, or a file;
// standard input from a file. Also reports the child's peak memory. POSIX:
// stream_run_posix.cpp, Windows: stream_run_win32.cpp.
//
//   const StreamRun run = runWithStreams(command, answersPath, StandardOutput::readerGone());
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "support/child.h"

namespace morvik::test {

struct StandardOutput {
    enum class Kind { Closed, ReaderGone, File };
    Kind kind = Kind::Closed;
    std::string path;  // for File

    static StandardOutput closed() { return {Kind::Closed, {}}; }
    // A pipe whose reading end was closed before the program started.
    static StandardOutput readerGone() { return {Kind::ReaderGone, {}}; }
    static StandardOutput file(std::string path) { return {Kind::File, std::move(path)}; }
};

struct StreamRun {
    ExitInfo exit;
    long peakMemoryKiB = 0;  // the child's largest resident set (working set)
};

// Standard input from the file at inputPath (the null device when empty);
// standard error to the null device.
StreamRun runWithStreams(const Command& command, const std::string& inputPath,
                         const StandardOutput& output,
                         std::chrono::milliseconds deadline = std::chrono::seconds(30));

}  // namespace morvik::test
