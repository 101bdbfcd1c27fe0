/*
 * Decides from the words after the program name whether the run goes ahead or ends at once with a
 * text and an exit status. answerArguments only builds the answer; answerCommandLine strips
 * argv[0], writes both texts and passes the status on. An empty optional travels through both as
 * the sign to carry on.
 */
#include "run/arguments.h"

#include <cstdio>
#include <string_view>

#include "run/help_text.h"
#include "version/version.h"

namespace morvik {

std::optional<ArgumentsAnswer> answerArguments(std::span<const char* const> arguments) {
    if (arguments.empty()) {
        return std::nullopt;
    }
    if (arguments.size() == 1) {
        const std::string_view argument = arguments[0];
        // "/?" and "-?" as Windows and DOS programs take them.
        if (argument == "--help" || argument == "/?" || argument == "-?") {
            return ArgumentsAnswer{
                0, std::string(morvikHelpText()) + "\n" + std::string(reportingLine()), {}};
        }
        if (argument == "--version") {
            return ArgumentsAnswer{0, versionNotice("morvik"), {}};
        }
    }
    // Two known options together, as in "--help --version", land here too.
    return ArgumentsAnswer{2, {}, "morvik: no arguments are taken; see morvik --help\n"};
}

std::optional<int> answerCommandLine(int argc, const char* const* argv) {
    // With argc 0 the cast of argc - 1 would give a huge length, so that counts as no arguments.
    const std::span<const char* const> arguments =
        argc > 1 ? std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
                 : std::span<const char* const>();
    const std::optional<ArgumentsAnswer> answer = answerArguments(arguments);
    if (!answer) {
        return std::nullopt;
    }
    std::fputs(answer->out.c_str(), stdout);
    std::fputs(answer->err.c_str(), stderr);
    // The help or version that could not be written is no success.
    if (std::fflush(stdout) != 0 && answer->exitStatus == 0) {
        return 1;
    }
    return answer->exitStatus;
}

}  // namespace morvik
