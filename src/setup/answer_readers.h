// The readers that serve every question of the setup.
#pragma once

#include <string>

#include "program/program.h"

namespace morvik {

// One answer; the end word "END" or "end" ends the run at once.
std::string readAnswer(Program& program);
// A yes/no answer into program.yesNoFlag; the end word writes an empty line
// and ends the run.
void readYesNo(Program& program);
// The red input-error notice; leaves the colour bright white.
void showInputError(Program& program);

}  // namespace morvik
