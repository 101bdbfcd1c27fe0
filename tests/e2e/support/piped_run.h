// Runs a program with its standard streams on pipes.
//
//   PipedRun run = runPiped(command, PipedInput::bytes("y\r\n9600\r\n"));
//   EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
//   EXPECT_EQ(run.out, "...");
#pragma once

#include <chrono>
#include <string>

#include "e2e/support/command.h"

namespace morvik::e2e {

struct PipedInput {
    enum class Kind { Bytes, Closed, DevNull };
    Kind kind = Kind::Bytes;
    std::string data;

    // These bytes on a pipe, which is then closed (end of input).
    static PipedInput bytes(std::string data) { return {Kind::Bytes, std::move(data)}; }
    // No standard input at all: descriptor 0 is closed.
    static PipedInput closed() { return {Kind::Closed, {}}; }
    static PipedInput devNull() { return {Kind::DevNull, {}}; }
};

struct PipedRun {
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
    ExitInfo exit;
};

PipedRun runPiped(const Command& command, const PipedInput& input,
                  std::chrono::milliseconds deadline = std::chrono::seconds(20));

}  // namespace morvik::e2e
