#pragma once

#include "program/program.h"

namespace morvik {

// One pass: banner, defaults, settings, stamp, command file, endRun.
[[noreturn]] void mainSequence(Program& program);

// The whole run, up to two passes with the setup between them. Returns the
// exit status.
int runProgram(Program& program);

}  // namespace morvik
