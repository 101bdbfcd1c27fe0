// A test program: reads lines through the system console and writes each
// line's bytes as hex on a line of its own ("line:" then two hex digits per
// byte), until the input ends.
//
//   morvik_line_tool [--colour] [--wait] [PROMPT]
//
// --colour  sets the colour to yellow before the first prompt.
// --wait    after the first line, waits for one key and writes "key".
// A failure is written as "failure: MESSAGE in LOCATION" (exit status 1); the
// break key ends with exit status 130.
#include <csignal>
#include <string>
#include <string_view>

#include "console/console.h"
#include "failure/failure.h"
#include "program/run_ends.h"
#include "support/hex.h"

namespace {

int run(morvik::Console& console, std::string_view prompt, bool wait) {
    try {
        for (;;) {
            const std::string line = console.readLine(prompt);
            console.writeLine("line:" + morvik::test::hexOf(line));
            if (wait) {
                console.writeText("wait:");
                console.waitForKey();
                console.writeLine("key");
                return 0;
            }
        }
    } catch (const morvik::Failure& failure) {
        console.writeLine("failure: " + failure.message + " in " + failure.location);
        return 1;
    } catch (const morvik::BreakKey&) {
        console.writeLine();
        return 130;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    bool colour = false;
    bool wait = false;
    std::string_view prompt = "> ";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];  // NOLINT(*-pointer-arithmetic)
        if (argument == "--colour") {
            colour = true;
        } else if (argument == "--wait") {
            wait = true;
        } else {
            prompt = argument;
        }
    }
    const auto console = morvik::makeSystemConsole();
    if (colour) {
        console->setColour(morvik::Colour::Yellow);
    }
    return run(*console, prompt, wait);
}
