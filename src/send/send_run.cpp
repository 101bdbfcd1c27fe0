#include "send/send_run.h"

#include <optional>

#include "run/help_text.h"
#include "send/command_reading.h"

namespace morvik::send {

namespace {

constexpr std::string_view kProgram = "morvik-send: ";

struct Options {
    bool dryRun = false;
    bool force = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> device;
    std::string problem;  // a usage error
};

Options readOptions(std::span<const std::string_view> arguments) {
    Options options;
    bool optionsEnded = false;
    for (const std::string_view argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--dry-run") {
            options.dryRun = true;
        } else if (!optionsEnded && argument == "--force") {
            options.force = true;
        } else if (!optionsEnded && argument == "--help") {
            options.help = true;
        } else if (!optionsEnded && argument == "--version") {
            options.version = true;
        } else if (!optionsEnded && argument.starts_with("-")) {
            options.problem = "unknown option \"" + std::string(argument) + "\"";
        } else if (options.device || argument.empty()) {
            options.problem = argument.empty() ? "an empty DEVICE" : "one DEVICE at most";
        } else {
            options.device = std::string(argument);
        }
        if (!options.problem.empty()) {
            break;
        }
    }
    return options;
}

SendOutcome failed(int status, const std::string& message) {
    return {status, {}, std::string(kProgram) + message + "\n"};
}

// DEVICE, else MORVIK_COMn, else the n-th serial port.
std::string chooseDevice(const Options& options, int comNumber, SendSystem& system) {
    if (options.device) {
        return *options.device;
    }
    const std::string name = "MORVIK_COM" + std::to_string(comNumber);
    if (const std::optional<std::string> value = system.variable(name); value && !value->empty()) {
        return *value;
    }
    return "/dev/ttyS" + std::to_string(comNumber - 1);
}

int utcYear(Instant now) {
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(now)};
    return static_cast<int>(date.year());
}

}  // namespace

SendOutcome runSend(std::span<const std::string_view> arguments, SendSystem& system) {
    const Options options = readOptions(arguments);
    if (!options.problem.empty()) {
        return failed(kRefused, options.problem + "; see morvik-send --help");
    }
    if (options.help) {
        return {kSent, std::string(sendHelpText()) + "\n" + std::string(reportingLine()), {}};
    }
    if (options.version) {
        return {kSent, versionNotice("morvik-send"), {}};
    }

    const FileBytes file = system.readCommandFile();
    if (!file.bytes) {
        return failed(kFailed, "MORVIK.BAT: " + file.reason +
                                   (file.missing ? ": run morvik in this directory first" : ""));
    }
    const CommandReading reading = readCommandText(*file.bytes);
    if (!reading.order) {
        return failed(kRefused, "MORVIK.BAT " + reading.problem + "; nothing sent");
    }
    const CommandOrder& order = *reading.order;
    const std::string device = chooseDevice(options, order.comNumber, system);
    const std::string line = dayLine(order.stamp);
    const std::chrono::microseconds transmission =
        transmissionTime(order.settings, kCharactersToCarriageReturn);

    const Instant now = system.now();
    const LocalSeconds local = stampLocalTime(order.stamp, utcYear(now));
    const Instant target = system.instantOf(local);
    const SendPlan plan = planSend(target, transmission, now, options.force);
    if (plan.kind == SendPlan::Kind::Ahead) {
        return failed(kRefused, "MORVIK.BAT's stamp lies " + ageText(-plan.apart) +
                                    " ahead of this computer's clock: check the clock and "
                                    "the time zone (TZ); nothing sent");
    }
    if (plan.kind == SendPlan::Kind::Stale) {
        return failed(kRefused, "MORVIK.BAT is " + ageText(plan.apart) + " old: run morvik again");
    }

    const std::string what =
        std::string(kProgram) + device + " " + settingsText(order.settings) + ": ";
    const std::string dayCommand = "DAY " + order.stamp;
    const std::string lineTime = " (the line takes " + durationText(transmission) + " to its CR)\n";
    if (options.dryRun) {
        const std::string when = plan.kind == SendPlan::Kind::Late
                                     ? "at once, " + offsetText(plan.apart, local) + ", late"
                                     : offsetText(-std::chrono::nanoseconds(transmission), local);
        return {kSent, what + "would send " + dayCommand + " " + when + lineTime, {}};
    }

    std::string failure;
    const std::unique_ptr<SerialLine> serial = system.openLine(device, order.settings, failure);
    if (!serial) {
        return failed(kFailed, device + ": " + failure + "; nothing sent");
    }
    if (plan.kind == SendPlan::Kind::OnTime && !system.sleepUntil(plan.sendAt)) {
        return failed(kFailed, "stopped before the moment; nothing sent");
    }
    failure = serial->write(line);
    const Instant handedOver = system.now();
    if (failure.empty()) {
        failure = serial->drain();
    }
    if (!failure.empty()) {
        return failed(kFailed, device + ": " + failure);
    }
    // Late when sent at once, or when the wait overran the moment.
    const bool late = plan.kind == SendPlan::Kind::Late ||
                      handedOver - plan.sendAt > std::chrono::milliseconds(20);
    const std::string note = serial->settingsNote();
    return {kSent,
            what + "sent " + dayCommand + (late ? " late" : "") + ", last byte handed over " +
                offsetText(handedOver - target, local) + (note.empty() ? "" : "; " + note) +
                lineTime,
            {},
            true};
}

}  // namespace morvik::send
