#include "setup/setup_dialog.h"

#include <optional>
#include <string>
#include <string_view>

#include "program/run_ends.h"
#include "settings/port_choices.h"
#include "settings/settings_file.h"
#include "setup/answer_readers.h"
#include "setup/numeric_value.h"

namespace morvik {

namespace {

// Holds views, not copies, so the texts must outlive the call that uses them; the string literals
// passed below do.
struct QuestionBlock {
    std::string_view question;
    std::string_view choices;
    std::string_view prompt;
};

// Tests the answer held in a field; may replace it with a corrected form.
using Acceptance = bool (*)(std::string& field);

// Asks the block until the answer is accepted. The answer is stored as typed
// before it is tested.
void askBlock(Program& program, const QuestionBlock& block, std::string& field, Acceptance accept) {
    Console& console = program.console;
    for (;;) {
        console.writeLine();
        console.writeLine(block.question);
        console.writeLine(block.choices);
        console.writeLine();
        console.writeText(block.prompt);
        // A rejected answer stays in the field until the next one replaces it. The end word never
        // reaches the field or the test, since readAnswer ends the run first.
        field = readAnswer(program);
        if (accept(field)) {
            return;
        }
        showInputError(program);
    }
}

bool acceptBaudRate(std::string& answer) {
    return isChoice(answer, kBaudRateChoices);
}

// Accepts any spelling of a whole number from 1 to 4 and rewrites the field to match: "2.0" and "
// 2" both become "2", and "&H3" becomes "3". "1.5" lies within the range but is not whole, so it
// is refused and the field keeps the typed text.
bool acceptComPort(std::string& field) {
    const std::optional<char> digit = comPortDigit(field);
    if (!digit) {
        return false;
    }
    // Only the first character of the line comes back from TNC.INI, so the
    // port is kept as its one digit.
    field = std::string(1, *digit);
    return true;
}

// Capital and small letters are checked against separate lists, and the answer is kept in the case
// it was typed.
bool acceptParity(std::string& answer) {
    return isChoice(answer, kParityChoices) || isChoice(answer, kParityChoicesLowerCase);
}

bool acceptDataBits(std::string& answer) {
    return isChoice(answer, kDataBitsChoices);
}

bool acceptStopBits(std::string& answer) {
    return isChoice(answer, kStopBitsChoices);
}

}  // namespace

void setupDialog(Program& program) {
    Console& console = program.console;
    console.setColour(Colour::Red);
    console.writeLine();
    console.bell();
    console.writeLine("Configuration file not found.");
    console.writeLine();

    console.setColour(Colour::BrightWhite);
    console.writeText("Would you like to create a configuration file? (Y/N) >");
    readYesNo(program);
    // Anything but a yes stops here, an empty line included, before any setting has been changed.
    if (program.yesNoFlag == 0) {
        console.writeLine();
        console.writeLine("Program terminated.");
        endRun(program);
    }

    console.writeLine();
    console.writeLine("You will be asked several questions that pertain");
    console.writeLine("to your TNC configuration.");
    console.writeLine();
    console.writeLine("You can terminate the program at any time by typing END.");

    // A reference, so the questions below change program.settings itself, which is what
    // writeSettingsFile later reads.
    PortSettings& settings = program.settings;
    askBlock(program,
             {"At what baud rate do you communicate with your TNC?",
              "Choices: 300, 1200, 2400, 4800, 9600.", "Enter baud rate >"},
             settings.baudRate, acceptBaudRate);
    askBlock(program,
             {"What COM port is your TNC connected to?", "Choices: 1, 2, 3, or 4.",
              "Enter COM port number >"},
             settings.comPort, acceptComPort);

    console.writeLine();
    console.writeLine("Normal settings for TNC communications are:");
    console.writeLine("NO parity, 8 data bits, and 1 stop bit.");
    console.writeLine();
    console.writeText("Change the defaults? (Y/N) >");
    readYesNo(program);
    // On any other answer these three fields keep the values they had when the dialog began;
    // nothing here sets them to the values just shown.
    if (program.yesNoFlag == 1) {
        askBlock(
            program,
            {"Please select parity.", "Choices: (N)ONE, (E)VEN, (O)DD.", "Enter parity (N,E,O) >"},
            settings.parity, acceptParity);
        askBlock(program,
                 {"Please select data bits.", "Choices: 7 or 8.", "Enter data bits (7,8) >"},
                 settings.dataBits, acceptDataBits);
        askBlock(program,
                 {"Please select stop bits.", "Choices: 0 or 1.", "Enter stop bits (0,1) >"},
                 settings.stopBits, acceptStopBits);
    }

    console.setColour(Colour::Yellow);
    console.writeLine();
    console.writeLine("Configuration file created successfully.");
    console.writeLine();
    console.writeLine("Morvik will now attempt to set the TNC's internal clock.");
    console.writeLine("Make sure the TNC is turned on and ready for input signals.");
    console.writeLine();
    // Serves only as a pause; the typed line is dropped.
    console.readLine("Press ENTER when ready ...");
    console.setColour(Colour::BrightWhite);

    writeSettingsFile(program);
}

}  // namespace morvik
