#pragma once

#include "program/program.h"

namespace morvik {

// The question-and-answer setup that writes TNC.INI. Returns once the file has
// been written, for the run to start again from the banner; every other way
// out ends the run.
void setupDialog(Program& program);

}  // namespace morvik
