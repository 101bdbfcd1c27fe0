#include "send/send_run.h"

#include <optional>

#include "command_file/command_file_reader.h"
#include "version/version.h"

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
        } else if (!optionsEnded &&
                   (argument == "--help" || argument == "/?" || argument == "-?")) {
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
std::string chooseDevice(const Options& options, int comNumber, Environment& environment,
                         const SerialDevices& devices) {
    if (options.device) {
        return *options.device;
    }
    const std::string name = "MORVIK_COM" + std::to_string(comNumber);
    if (const std::optional<std::string> value = environment.variable(name);
        value && !value->empty()) {
        return *value;
    }
    return devices.portOf(comNumber);
}

int utcYear(Instant now) {
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(now)};
    return static_cast<int>(date.year());
}

}  // namespace

SendOutcome runSend(std::span<const std::string_view> arguments, const SendSystem& system) {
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

    const std::string file(kCommandFileName);
    const Result<std::string> bytes = system.commandFile.readCommandFile();
    if (!bytes) {
        return failed(kFailed, file + ": " + bytes.failure().text());
    }
    const Result<CommandOrder> reading = readCommandText(*bytes);
    if (!reading) {
        return failed(kRefused, file + " " + reading.failure().text() + "; nothing sent");
    }
    const CommandOrder& order = *reading;
    const std::string device =
        chooseDevice(options, order.comNumber, system.environment, system.devices);
    const std::string line = dayLine(order.stamp);
    const std::chrono::microseconds transmission =
        transmissionTime(order.settings, kCharactersToCarriageReturn);

    SendClock& clock = system.clock;
    const Instant now = clock.now();
    const LocalSeconds local = stampLocalTime(order.stamp, utcYear(now));
    const Instant target = clock.instantOf(local);
    const SendPlan plan = planSend(target, transmission, now, options.force);
    if (plan.kind == SendPlan::Kind::Ahead) {
        return failed(kRefused, file + "'s stamp lies " + ageText(-plan.apart) +
                                    " ahead of this computer's clock: check the clock and "
                                    "the time zone (TZ); nothing sent");
    }
    if (plan.kind == SendPlan::Kind::Stale) {
        return failed(kRefused, file + " is " + ageText(plan.apart) + " old: run morvik again");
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

    const Result<std::unique_ptr<SerialLine>> opened =
        system.devices.openLine(device, order.settings);
    if (!opened) {
        return failed(kFailed, device + ": " + opened.failure().text() + "; nothing sent");
    }
    SerialLine& serial = **opened;
    if (plan.kind == SendPlan::Kind::OnTime && !clock.sleepUntil(plan.sendAt)) {
        return failed(kFailed, "stopped before the moment; nothing sent");
    }
    Result<void> handed = serial.write(line);
    const Instant handedOver = clock.now();
    if (handed) {
        handed = serial.drain();
    }
    if (!handed) {
        return failed(kFailed, device + ": " + handed.failure().text());
    }
    // Late when sent at once, or when the wait overran the moment.
    const bool late = plan.kind == SendPlan::Kind::Late ||
                      handedOver - plan.sendAt > std::chrono::milliseconds(20);
    const std::string note = serial.settingsNote();
    return {kSent,
            what + "sent " + dayCommand + (late ? " late" : "") + ", last byte handed over " +
                offsetText(handedOver - target, local) + (note.empty() ? "" : "; " + note) +
                lineTime,
            {},
            true};
}

}  // namespace morvik::send
