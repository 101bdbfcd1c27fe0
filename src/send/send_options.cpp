/*
 * Turns the arguments into a SendOptions without touching a file or a device. One loop judges each
 * argument by itself and stops at the first problem; combinations are checked after it, so the
 * order of the options does not matter. Flags set before a problem stay set, so a caller has to
 * look at the problem first, as runSend does.
 */
#include "send/send_options.h"

#include "tnc/tnc_clock_log.h"

namespace morvik::send {

// The result is a view into the argument and lives no longer than it. Blanks inside the name stay.
std::string_view bareName(std::string_view name) {
    constexpr std::string_view kAround = " \t\"";
    const std::size_t first = name.find_first_not_of(kAround);
    if (first == std::string_view::npos) {
        return {};
    }
    // A first kept character guarantees a last one: for "COM5 " they are at 0 and 3, which gives a
    // length of 4.
    return name.substr(first, name.find_last_not_of(kAround) - first + 1);
}

SendOptions readSendOptions(std::span<const std::string_view> arguments) {
    SendOptions options;
    bool optionsEnded = false;
    for (const std::string_view argument : arguments) {
        // Only the first "--" ends the options; a second one is taken as the DEVICE, as is any
        // later name that begins with "-".
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--dry-run") {
            options.dryRun = true;
        } else if (!optionsEnded && argument == "--exact") {
            options.exact = true;
        } else if (!optionsEnded && argument == "--require-sync") {
            options.requireSync = true;
        } else if (!optionsEnded && argument == "--verify") {
            options.verify = true;
        } else if (!optionsEnded && argument == "--probe") {
            options.probe = true;
        } else if (!optionsEnded && argument == "--measure") {
            options.measure = true;
        } else if (!optionsEnded && argument == "--history") {
            options.history = true;
        } else if (!optionsEnded &&
                   (argument == "--help" || argument == "/?" || argument == "-?")) {
            options.help = true;
        } else if (!optionsEnded && argument == "--version") {
            options.version = true;
        } else if (!optionsEnded && argument.starts_with("-")) {
            // Has to come after the known options, since they begin with "-" too. A lone "-" also
            // ends here.
            options.problem = "unknown option \"" + std::string(argument) + "\"";
        } else if (options.device || bareName(argument).empty()) {
            // Blank is tested first, so a blank second argument is called empty and not one DEVICE
            // too many.
            options.problem = bareName(argument).empty() ? "an empty DEVICE" : "one DEVICE at most";
        } else {
            options.device = std::string(bareName(argument));
        }
        if (!options.problem.empty()) {
            break;
        }
    }
    // --require-sync and a DEVICE remain allowed, as a measurement uses both.
    if (options.problem.empty() && options.measure &&
        (options.dryRun || options.exact || options.verify || options.probe)) {
        options.problem =
            "--measure sends no DAY line: it takes no --dry-run, --exact, --verify or --probe";
    }
    // Skipped when the check above found a problem: --measure --history --exact gets the message
    // on --measure.
    if (options.problem.empty() && options.history &&
        (options.dryRun || options.exact || options.requireSync || options.verify ||
         options.probe || options.measure || options.device)) {
        options.problem = "--history only shows " + std::string(kClockLogName) +
                          ": it takes no other option and no DEVICE";
    }
    return options;
}

}  // namespace morvik::send
