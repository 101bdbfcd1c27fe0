#include "setup/answer_readers.h"

#include "program/run_ends.h"

namespace morvik {

namespace {

bool isEndWord(const std::string& line) {
    return line == "END" || line == "end";
}

}  // namespace

std::string readAnswer(Program& program) {
    std::string line = program.console.readLine("");
    if (isEndWord(line)) {
        endRun(program);
    }
    return line;
}

void readYesNo(Program& program) {
    const std::string line = program.console.readLine("");
    if (isEndWord(line)) {
        program.console.writeLine();
        endRun(program);
    }
    // Only the first character counts: "yellow" gives 1, while " y" and an empty line give 0.
    program.yesNoFlag = !line.empty() && (line.front() == 'y' || line.front() == 'Y') ? 1 : 0;
}

void showInputError(Program& program) {
    Console& console = program.console;
    console.setColour(Colour::Red);
    console.writeLine();
    console.bell();
    console.writeLine("Error in data input.");
    console.setColour(Colour::BrightWhite);
    console.writeLine("Please check your choices and try again.");
}

}  // namespace morvik
