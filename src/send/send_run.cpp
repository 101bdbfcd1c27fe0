#include "send/send_run.h"

#include <functional>
#include <optional>

#include "clock/clock_stamp.h"
#include "command_file/command_file_reader.h"
#include "send/clock_history.h"
#include "send/clock_measuring.h"
#include "send/send_options.h"
#include "settings/settings_file_name.h"
#include "text/printable_text.h"
#include "tnc/tnc_answer.h"
#include "tnc/tnc_clock_check.h"
#include "tnc/tnc_listening.h"
#include "tnc/tnc_own_tick.h"
#include "tnc/tnc_speed_probe.h"
#include "version/version.h"

namespace morvik::send {

namespace {

constexpr std::string_view kProgram = "morvik-send: ";
// A moment missed this often in a row (the process was held up each time)
// ends the run.
constexpr int kMostMisses = 20;
// A line handed over later than this is reported as a failure: the TNC's
// clock is behind by that much.
constexpr std::chrono::milliseconds kLateHandover{20};
// A TNC.INI whose time lies further ahead of the PC's clock is not held
// against MORVIK.BAT.
constexpr std::chrono::minutes kSettingsAhead{1};
// --require-sync refuses a clock whose estimated error is larger.
constexpr std::chrono::milliseconds kLargestSyncError{100};
// An estimated error beyond this is shown as "more than" it (the kernel's
// largest, 2^63 ns, is no figure to show).
constexpr std::chrono::seconds kLargestShownError{1000};
// The longest device name shown whole.
constexpr std::size_t kShownDevice = 256;

// The report's lines, each with the program's name, as the run learns them.
class Report {
  public:
    explicit Report(SendReport& sink) : sink_(sink) {}
    // A line of the report proper.
    void line(const std::string& text) { sink_.out(std::string(kProgram) + text + "\n"); }
    // What failed or was refused, and the status to end with.
    SendOutcome failed(int status, const std::string& message) {
        sink_.err(std::string(kProgram) + message + "\n");
        return {status};
    }
    // A run that a signal to stop ended.
    SendOutcome stopped(const std::string& message) {
        SendOutcome outcome = failed(kFailed, message);
        outcome.stopped = true;
        return outcome;
    }

  private:
    SendReport& sink_;
};

// The device and where its name came from.
struct ChosenDevice {
    std::string path;
    // "MORVIK_COM2", or empty: the DEVICE argument or the port's default.
    std::string variable;
    bool portDefault = false;
};

// DEVICE, else MORVIK_COMn, else the n-th serial port.
ChosenDevice chooseDevice(const SendOptions& options, int comNumber, Environment& environment,
                          const SerialDevices& devices) {
    if (options.device) {
        return {*options.device, {}, false};
    }
    const std::string name = "MORVIK_COM" + std::to_string(comNumber);
    if (const std::optional<std::string> value = environment.variable(name);
        value && !bareName(*value).empty()) {
        return {std::string(bareName(*value)), name, false};
    }
    return {devices.portOf(comNumber), name, true};
}

// The device's name where it cannot be used, with where the name came
// from when no DEVICE named it: "COM2's default /dev/ttyS1, since
// MORVIK_COM2 is not set", "MORVIK_COM2=/dev/ttyUSB0". A port named as the
// file names it (Windows' COM2) needs none.
std::string unusableName(const ChosenDevice& chosen, int comNumber, const std::string& named) {
    const std::string port = "COM" + std::to_string(comNumber);
    if (chosen.portDefault) {
        return named == port
                   ? named
                   : port + "'s default " + named + ", since " + chosen.variable + " is not set";
    }
    if (!chosen.variable.empty()) {
        return chosen.variable + "=" + named;
    }
    return named;
}

// The year the stamp's two digits are read against. It is taken in UTC, so at 23:30 UTC on 31
// December it is still the old year, though local clocks east of Greenwich may show the new one.
int utcYear(Instant now) {
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(now)};
    return static_cast<int>(date.year());
}

// "2 ms", "under 1 ms", "16.000 s", "more than 1000 s".
std::string errorText(std::chrono::microseconds error) {
    using namespace std::chrono;
    if (error < milliseconds(1)) {
        return "under 1 ms";
    }
    if (error < seconds(1)) {
        return std::to_string(round<milliseconds>(error).count()) + " ms";
    }
    if (error > kLargestShownError) {
        return "more than " + std::to_string(kLargestShownError.count()) + " s";
    }
    return durationText(error);
}

// "PC clock synchronized, estimated error 2 ms".
std::string syncText(const ClockSync& sync) {
    switch (sync.state) {
        case ClockSync::State::Synchronized:
            return "PC clock synchronized" +
                   (sync.estimatedError ? ", estimated error " + errorText(*sync.estimatedError)
                                        : std::string());
        case ClockSync::State::NotSynchronized:
            return "PC clock not synchronized: the TNC gets its error";
        case ClockSync::State::Unknown:
            break;
    }
    return "PC clock's synchronization unknown" + (sync.note.empty() ? "" : ": " + sync.note);
}

// Why the clock does not meet --require-sync, with what to do; nothing
// when it is synchronized well.
std::optional<std::string> syncUnmet(const ClockSync& sync, const ClockRemedies& remedies) {
    const std::string remedy(remedies.sync);
    switch (sync.state) {
        case ClockSync::State::Synchronized:
            if (sync.estimatedError && *sync.estimatedError > kLargestSyncError) {
                return "the PC clock's estimated error, " + errorText(*sync.estimatedError) +
                       ", is more than " + errorText(kLargestSyncError) + ": " + remedy;
            }
            return std::nullopt;
        case ClockSync::State::NotSynchronized:
            return "the PC clock is not synchronized: " + remedy;
        case ClockSync::State::Unknown:
            break;
    }
    if (!remedies.unknown.empty() && !sync.note.empty()) {
        return sync.note + ": " + std::string(remedies.unknown);
    }
    return "the PC clock's synchronization is unknown: " + remedy;
}

// The file's moment and the zone it is read in.
struct FileMoment {
    Moment moment;
    std::chrono::seconds offset{};  // the file's zone
    // Read in UTC where the local zone differs: " UTC" after the times of
    // the report, the fresh stamp and the check; else empty.
    std::string zoneName;
    // The file's modification time agrees with the stamp as read: false for
    // a file refreshed or copied without its time, and when it has none.
    bool timeMatches = false;
    bool dated = false;  // the platform gave the file's modification time
};

// The stamp in UTC when the file's time says morvik ran in UTC, else in
// the local zone. No other zone can be told from the file's time: a file
// refreshed a whole number of hours after morvik ran would pass for one.
FileMoment momentOf(const CommandFile& file, const CommandOrder& order, SendClock& clock,
                    Instant now) {
    FileMoment found;
    found.dated = file.modified.has_value();
    const LocalSeconds local = clockStampTime(order.stamp, utcYear(now));
    const Instant asUtc(local.time_since_epoch());
    if (file.modified && fileTimeMatches(asUtc, *file.modified)) {
        found.moment = {asUtc, local};
        found.timeMatches = true;
        if (clock.utcOffsetAt(asUtc) != std::chrono::seconds(0)) {
            found.zoneName = " UTC";
        }
        return found;
    }
    Instant at = clock.instantOf(local);
    // The hour that the end of summer time repeats reads as two instants:
    // the file's time tells which.
    for (const std::chrono::hours shift : {std::chrono::hours(-1), std::chrono::hours(1)}) {
        const Instant other = at + shift;
        if (file.modified && !fileTimeMatches(at, *file.modified) &&
            fileTimeMatches(other, *file.modified) &&
            other + clock.utcOffsetAt(other) == at + clock.utcOffsetAt(at)) {
            at = other;
        }
    }
    found.moment = {at, local};
    found.offset = clock.utcOffsetAt(at);
    found.timeMatches = file.modified && fileTimeMatches(at, *file.modified);
    return found;
}

// Why the file's own moment is not the one sent for.
std::string freshText(const SendPlan& plan, const FileMoment& file, std::string_view verb,
                      std::chrono::microseconds transmission) {
    const std::string moment = "the file's moment " + timeOfDayText(file.moment.local);
    const std::string why =
        plan.apart >= std::chrono::nanoseconds(0)
            ? moment + " has passed"
            : moment + " is too near: the line takes " + durationText(transmission) + " to its CR";
    return why + "; " + std::string(verb) + " DAY " + clockStampText(plan.moment.local) + " for " +
           timeOfDayText(plan.moment.local) + file.zoneName;
}

// A plan that sends nothing: the refusal, exit status 2.
std::optional<SendOutcome> refusal(const SendPlan& plan, const FileMoment& file,
                                   std::chrono::microseconds transmission, Report& report,
                                   const ClockRemedies& remedies) {
    const std::string name(kCommandFileName);
    const std::string zone = file.zoneName;
    // A refreshed or copied file: its own time no longer tells when morvik ran.
    const std::string copied = file.timeMatches || !file.dated
                                   ? ""
                                   : "if the file was copied, its time was lost: run morvik "
                                     "again where you send";
    switch (plan.kind) {
        case SendPlan::Kind::Ahead:
            return report.failed(
                kRefused, name + "'s stamp " + timeOfDayText(file.moment.local) + zone + " lies " +
                              ageText(-plan.apart) + " ahead of this computer's clock, more than " +
                              ageText(kStampTolerance) +
                              " beyond the second morvik adds: " + std::string(remedies.zone) +
                              (copied.empty() ? "" : "; " + copied) + "; nothing sent");
        case SendPlan::Kind::Passed:
            return report.failed(
                kRefused, name + "'s moment " + timeOfDayText(file.moment.local) + zone +
                              " passed " + beyondText(plan.apart, kOldestMoment) + " ago: " +
                              (copied.empty() ? "run morvik again" : copied) + "; nothing sent");
        case SendPlan::Kind::Missed:
            return report.failed(
                kRefused, name + "'s moment " + timeOfDayText(file.moment.local) + zone +
                              " cannot be met (the line takes " + durationText(transmission) +
                              " to its CR); with --exact nothing is sent: run morvik again");
        case SendPlan::Kind::FileMoment:
        case SendPlan::Kind::Fresh:
            break;
    }
    return std::nullopt;
}

// The clock's urgency for a scope, ended early by end().
class Urgency {
  public:
    explicit Urgency(SendClock& clock) : clock_(clock) { clock_.setUrgent(true); }
    ~Urgency() { end(); }
    Urgency(const Urgency&) = delete;
    Urgency& operator=(const Urgency&) = delete;
    void end() {
        if (urgent_) {
            clock_.setUrgent(false);
            urgent_ = false;
        }
    }

  private:
    SendClock& clock_;
    bool urgent_ = true;
};

// When the drain of a line sent to the plan should end at the latest: once
// what follows the CR has gone too, and one more character, as a driver
// looks at its transmitter once a character's time.
Instant drainDue(const SendPlan& plan, const LineSettings& settings, std::size_t lineLength) {
    return plan.moment.at +
           transmissionTime(settings, lineLength - kCharactersToCarriageReturn + 1);
}

// What --verify measured of the TNC's clock: before the set, and after it
// once the TNC has been heard.
struct Verifying {
    MeasurementLimits limits;
    std::optional<ClockOffset> before;
    std::optional<ClockOffset> after;
};

// The error left after a set that the check accepts.
constexpr std::chrono::seconds kSetWithin{1};

// What the run does once the line has gone.
struct Listening {
    bool verify = false;
    bool probe = false;
    bool exact = false;
    LineSettings settings;
    std::string device;
    std::string zoneName;           // " UTC" when the stamp is read in UTC
    Verifying* measured = nullptr;  // with --verify: what was measured
};

// Sends the DAY line again: nothing when it went (its bytes in the
// argument), else how the run ends.
using LineSender = std::function<std::optional<SendOutcome>(std::string&)>;

// Listens for the TNC's answer to the DAY line, then, as asked, finds the
// speed it answers at (and sends the line again with a fresh stamp when the
// TNC had to be brought out of KISS mode first) and reads its clock back.
// The line went: every outcome says so.
SendOutcome hearTheTnc(TncLine& tnc, const std::string& sentLine, const Listening& listening,
                       const LineSender& sendAgain, const PcClock& pcClock, int referenceYear,
                       Report& report) {
    SendOutcome outcome{kSent, true};
    const auto fail = [&outcome, &report](const std::string& message) {
        outcome.exitStatus = report.failed(kFailed, message).exitStatus;
        return outcome;
    };
    const auto stop = [&outcome, &fail](const std::string& doing) {
        outcome.stopped = true;
        return fail("stopped while " + doing + "; the line was sent");
    };
    const std::chrono::milliseconds bound = listenBound(kListenTime, listening.settings);
    // Hears and reports the answer to a DAY line: nothing, or how the run
    // ends (a refusal, a stop, the device failed).
    const auto hear = [&](const std::string& line,
                          TncAnswer& answer) -> std::optional<SendOutcome> {
        const Heard heard = listenToTnc(tnc, line, listening.settings);
        if (heard.stopped) {
            return stop("listening to the TNC");
        }
        if (heard.failure) {
            return fail(listening.device + ": " + heard.failure->text());
        }
        answer = readTncAnswer(heard.bytes, line, referenceYear);
        if (answer.kind == TncAnswer::Kind::Error) {
            return fail(answerLine(answer, bound));
        }
        report.line(answerLine(answer, bound));
        return std::nullopt;
    };
    TncAnswer answer;
    if (std::optional<SendOutcome> ended = hear(sentLine, answer)) {
        return *ended;
    }
    std::optional<int> otherSpeed;  // the TNC answers at another speed than the file's
    // Its echo or a prompt shows the TNC heard the line at this speed.
    if (listening.probe && !answer.echo && !answer.prompt) {
        report.line(
            "probing speeds: up to " +
            std::to_string(
                std::chrono::ceil<std::chrono::seconds>(probeTime(listening.settings)).count()) +
            " s");
        const SpeedProbe probe = probeTncSpeed(tnc, listening.settings);
        if (probe.stopped) {
            return stop("looking for the TNC's speed");
        }
        if (probe.speed && *probe.speed != listening.settings.speed) {
            otherSpeed = probe.speed;
        }
        if (probe.speed != listening.settings.speed) {
            fail(probe.report);
        } else {
            report.line(probe.report);
        }
        if (probe.speed && probe.afterKissExit) {
            report.line(
                "the TNC was in KISS mode and is now in command mode: put it back with your "
                "KISS program's setup");
        }
        if (probe.speed == listening.settings.speed && probe.afterKissExit) {
            // The line went while the TNC took no commands.
            if (listening.exact) {
                return fail(
                    "the DAY line went while the TNC was in KISS mode; with --exact no fresh "
                    "stamp is sent: run morvik and morvik-send again");
            }
            std::string again;
            if (std::optional<SendOutcome> ended = sendAgain(again)) {
                ended->sent = true;
                return *ended;
            }
            if (std::optional<SendOutcome> ended = hear(again, answer)) {
                return *ended;
            }
        }
    }
    if (listening.verify && otherSpeed) {
        return fail("the TNC's clock was not read back: it answers at " +
                    std::to_string(*otherSpeed) + " baud, not at the " +
                    std::to_string(listening.settings.speed) + " of TNC.INI");
    }
    if (listening.verify && listening.measured != nullptr) {
        Verifying& verifying = *listening.measured;
        const ClockMeasurement after = measureTncClock(tnc, pcClock, verifying.limits);
        if (after.stopped) {
            return stop("measuring the TNC's clock");
        }
        if (after.found) {
            verifying.after = after.found;
            const std::string left = "after the set: " + measuredText(after, true);
            if (std::chrono::abs(after.found->offset) > kSetWithin) {
                return fail(left +
                            ": the TNC did not take the time; check its answer to the DAY line "
                            "and that it takes the clock command with 12 digits");
            }
            report.line(left);
            if (verifying.before && keepsOwnTick(*verifying.before, *after.found)) {
                report.line(ownTickText(*after.found));
            }
            return outcome;
        }
        // Without a tick, the check in whole seconds decides, as ever.
        const ClockCheck check =
            checkTncClock(tnc, listening.settings, pcClock, listening.zoneName);
        if (check.stopped) {
            return stop("reading the TNC's clock");
        }
        if (!check.set) {
            return fail(check.report);
        }
        report.line("after the set: " + measuredText(after, true) +
                    "; in whole seconds: " + check.report);
    }
    return outcome;
}

// --history: the log as a table; the lines it skipped go to the error
// stream.
SendOutcome showHistory(ClockLogFile& file, SendReport& sink, Report& report) {
    const LoggedClock logged = readLoggedClock(file);
    if (!logged.problem.empty()) {
        return report.failed(kFailed, logged.problem);
    }
    if (!logged.text) {
        return report.failed(kFailed, std::string(kClockLogName) +
                                          " is not here: morvik-send --verify and --measure "
                                          "write it in the directory of TNC.INI");
    }
    sink.out(historyTable(logged.log));
    for (const std::string& skipped : logged.log.notes) {
        sink.err(std::string(kProgram) + skipped + "\n");
    }
    return {kSent};
}

// --measure: the offset and the drift since the last set, logged when found.
SendOutcome measureOnly(TncLine& tnc, const PcClock& pcClock, const MeasurementLimits& limits,
                        const SendSystem& system, ClockLogEntry entry, Report& report) {
    const LoggedClock logged = readLoggedClock(system.clockLog);
    for (const std::string& skipped : logged.log.notes) {
        report.line(skipped);
    }
    const ClockMeasurement measured = measureTncClock(tnc, pcClock, limits);
    if (measured.stopped) {
        return report.stopped("stopped while measuring the TNC's clock");
    }
    if (!measured.found) {
        return report.failed(kFailed, measuredText(measured, true));
    }
    entry.at = logTimeOf(system.clock.now());
    entry.before = measured.found;
    report.line(measuredText(measured, true));
    report.line(driftLine(logged, entry.at, *measured.found, entry.sync));
    // The measurement stands, logged or not.
    if (const std::optional<std::string> problem = logRun(system.clockLog, logged, entry)) {
        report.failed(kFailed, *problem);
    }
    return {kSent};
}

}  // namespace

SendOutcome runSend(std::span<const std::string_view> arguments, const SendSystem& system,
                    SendReport& sink) {
    Report report(sink);
    const SendOptions options = readSendOptions(arguments);
    if (!options.problem.empty()) {
        return report.failed(kRefused, options.problem + "; see morvik-send --help");
    }
    if (options.help) {
        sink.out(std::string(sendHelpText()) + "\n" + std::string(reportingLine()));
        return {kSent};
    }
    if (options.version) {
        sink.out(versionNotice("morvik-send"));
        return {kSent};
    }
    if (options.history) {
        return showHistory(system.clockLog, sink, report);
    }

    const std::string name(kCommandFileName);
    const Result<CommandFile> read = system.commandFile.readCommandFile();
    if (!read) {
        return report.failed(kFailed, name + ": " + read.failure().text());
    }
    const CommandFile& file = *read;
    if (!file.notRegular.empty()) {
        return report.failed(kRefused, name + " is " + file.notRegular +
                                           ", not a regular file: remove it and run morvik again; "
                                           "nothing sent");
    }
    SendClock& clock = system.clock;
    const Instant started = clock.now();
    const Result<CommandOrder> reading = readCommandText(file.bytes, utcYear(started));
    if (!reading) {
        return report.failed(kRefused, reading.failure().text() + "; nothing sent");
    }
    const CommandOrder& order = *reading;
    // A TNC.INI dated ahead of the PC's clock tells nothing of MORVIK.BAT.
    const bool settingsAhead =
        file.settingsModified && *file.settingsModified > started + kSettingsAhead;
    if (settingsAhead) {
        report.line(std::string(kSettingsFileName) +
                    "'s time is in the future: check the PC clock");
    }
    if (file.modified && file.settingsModified && !settingsAhead &&
        *file.settingsModified > *file.modified) {
        return report.failed(kRefused, name + " is older than the " +
                                           std::string(kSettingsFileName) +
                                           " beside it, so its settings may be out of date: run "
                                           "morvik again; nothing sent");
    }
    const FileMoment fileMoment = momentOf(file, order, clock, started);
    const std::chrono::microseconds transmission =
        transmissionTime(order.settings, kCharactersToCarriageReturn);
    // A TNC that keeps its own tick gets the line this much later than the
    // stamp's moment (earlier below zero).
    std::chrono::nanoseconds tickShift{};
    const auto planAt = [&](Instant now, bool exact) {
        SendPlan planned = planSend(fileMoment.moment, fileMoment.offset, transmission,
                                    now + std::max(-tickShift, std::chrono::nanoseconds(0)), exact);
        planned.sendAt += std::chrono::duration_cast<Instant::duration>(tickShift);
        return planned;
    };
    SendPlan plan = planAt(started, options.exact);
    // --measure sends nothing: the file gives only the device, its settings
    // and the zone, whatever its moment.
    if (std::optional<SendOutcome> refused =
            options.measure ? std::nullopt
                            : refusal(plan, fileMoment, transmission, report, clock.remedies())) {
        return *refused;
    }

    const ClockSync sync = clock.clockSync();
    report.line(syncText(sync));
    if (options.requireSync) {
        if (std::optional<std::string> unmet = syncUnmet(sync, clock.remedies())) {
            return report.failed(kFailed, "--require-sync: " + *unmet + "; nothing sent");
        }
    }
    if (!fileMoment.zoneName.empty()) {
        report.line("stamp in UTC, as morvik ran");
    }

    const ChosenDevice chosen =
        chooseDevice(options, order.comNumber, system.environment, system.devices);
    const std::string& device = chosen.path;
    // A device's name in messages: the bytes of a name in the environment
    // may be anything.
    const std::string named = printableText(device, kShownDevice);
    const std::string unusable = unusableName(chosen, order.comNumber, named);
    const std::string what = named + " " + settingsText(order.settings) + ": ";
    const std::string lineTime = " (the line takes " + durationText(transmission) + " to its CR)";
    if (const std::string own = system.devices.ownTerminal(device); !own.empty()) {
        return report.failed(kRefused, unusable + " is " + own +
                                           ", not a line to a TNC: name the TNC's serial "
                                           "device; nothing sent");
    }
    if (options.dryRun) {
        if (const Result<void> usable = system.devices.checkLine(device); !usable) {
            return report.failed(kFailed,
                                 unusable + ": " + usable.failure().text() + "; nothing sent");
        }
        if (plan.kind == SendPlan::Kind::Fresh) {
            report.line(freshText(plan, fileMoment, "would send", transmission));
        }
        report.line(what + "would send DAY " + clockStampText(plan.moment.local) + " " +
                    offsetText(plan.sendAt - plan.moment.at, plan.moment.local) + lineTime);
        return {kSent};
    }

    const Result<std::unique_ptr<SerialLine>> opened =
        system.devices.openLine(device, order.settings);
    if (!opened) {
        return report.failed(kFailed, unusable + ": " + opened.failure().text() + "; nothing sent");
    }
    SerialLine& serial = **opened;
    const std::chrono::seconds offset = fileMoment.offset;
    const PcClock pcClock = [&clock, offset] {
        return std::chrono::local_time<std::chrono::nanoseconds>(clock.now().time_since_epoch() +
                                                                 offset);
    };
    const ClockLogEntry::Sync logSync = syncOf(sync);
    const ClockLogEntry logBase{{}, order.settings.speed, logSync, {}, false, {}, device};
    if (options.measure) {
        return measureOnly(serial.conversation(), pcClock, limitsFor(order.settings), system,
                           logBase, report);
    }

    // --verify measures first: the error the set corrects, the drift since
    // the last set, and whether the TNC keeps its own tick.
    LoggedClock logged;
    Verifying verifying{limitsFor(order.settings), std::nullopt, std::nullopt};
    if (options.verify) {
        logged = readLoggedClock(system.clockLog);
        for (const std::string& skipped : logged.log.notes) {
            report.line(skipped);
        }
        MeasurementLimits limits = verifying.limits;
        if (options.exact) {
            // Only the file's moment will do: measure while it is not near.
            limits.longest = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            plan.sendAt - clock.now() - kFreshMargin),
                                        std::chrono::milliseconds(0), limits.longest);
        }
        const ClockMeasurement before = measureTncClock(serial.conversation(), pcClock, limits);
        if (before.stopped) {
            return report.stopped("stopped while measuring the TNC's clock; nothing sent");
        }
        report.line("before the set: " + measuredText(before, false));
        if (before.found) {
            verifying.before = before.found;
            report.line(driftLine(logged, logTimeOf(clock.now()), *before.found, logSync));
            if (const std::optional<ClockOffset> ownTick = ownTickOfLastSet(logged.log)) {
                tickShift = ownTickShift(*before.found);
                report.line(ownTickText(*ownTick) +
                            " (at the last set): the line goes to reach it just after its tick");
            }
        }
        plan = planAt(clock.now(), options.exact);
    }

    // Sends the DAY line at the plan's moment, or at the next one that can
    // be met: nothing when it went (its bytes in sentLine), else how the run
    // ends.
    const auto sendTheLine = [&](std::string& sentLine) -> std::optional<SendOutcome> {
        // The decision is taken again right before the bytes go: a stop, a slow
        // wake-up or a device that takes nothing leads to a fresh moment, never
        // to a stamp that has passed.
        int misses = 0;
        std::optional<Instant> refusedSince;  // the device has taken nothing since
        Instant handedOver;
        for (;;) {
            if (std::optional<SendOutcome> refused =
                    refusal(plan, fileMoment, transmission, report, clock.remedies())) {
                return *refused;
            }
            // Urgent from the wait to the write's end, and no longer.
            Urgency urgency(clock);
            if (!clock.sleepUntil(plan.sendAt)) {
                return report.stopped("stopped before the moment; nothing sent");
            }
            const Instant latest = plan.sendAt + kOnTimeTolerance;
            if (clock.now() <= latest) {
                // What came before the line is no answer to it.
                serial.conversation().discardInput();
                const Result<std::optional<Instant>> handed =
                    serial.write(dayLine(clockStampText(plan.moment.local)), latest);
                urgency.end();
                if (!handed && clock.stopRequested()) {
                    return report.stopped("stopped while the line was handed to " + named +
                                          "; part of it may have gone");
                }
                if (!handed) {
                    return report.failed(kFailed, named + ": " + handed.failure().text());
                }
                if (*handed) {
                    handedOver = **handed;
                    break;
                }
                const Instant now = clock.now();
                refusedSince = refusedSince.value_or(now);
                if (now - *refusedSince >= kWriteBound) {
                    return report.failed(
                        kFailed, named + ": the device took no byte within " +
                                     durationText(kWriteBound) +
                                     ": check the adapter, the cable and that no flow control "
                                     "holds the line; nothing sent");
                }
            } else if (++misses == kMostMisses) {
                return report.failed(
                    kFailed, "the moment was missed " + std::to_string(kMostMisses) +
                                 " times in a row: the computer is too busy to send on time; "
                                 "nothing sent");
            }
            plan = planAt(clock.now(), options.exact);
        }
        if (const Result<void> drained = serial.drain(); !drained) {
            if (clock.stopRequested()) {
                return report.stopped("stopped while " + named +
                                      " sent the line; part of it may have gone");
            }
            return report.failed(kFailed, named + ": " + drained.failure().text());
        }
        // The device may hold what it took (Bluetooth, network and busy USB
        // adapters do): the drain tells when the line went.
        const std::chrono::nanoseconds drainedLate =
            clock.now() -
            drainDue(plan, order.settings, dayLine(clockStampText(plan.moment.local)).size()) -
            std::chrono::duration_cast<Instant::duration>(tickShift);

        const std::string stamp = clockStampText(plan.moment.local);
        sentLine = dayLine(stamp);
        if (plan.kind == SendPlan::Kind::Fresh) {
            report.line(freshText(plan, fileMoment, "sent", transmission));
        }
        const std::string note = serial.settingsNote();
        report.line(what + "sent DAY " + stamp + ", last byte handed over " +
                    offsetText(handedOver - plan.moment.at, plan.moment.local) +
                    (note.empty() ? "" : "; " + note) + lineTime);
        if (handedOver - plan.sendAt > kLateHandover) {
            SendOutcome late = report.failed(
                kFailed, "the device took the line " + durationText(handedOver - plan.sendAt) +
                             " late: the TNC's clock is behind by that much; run morvik and "
                             "morvik-send again");
            late.sent = true;
            return late;
        }
        if (drainedLate > kLateHandover) {
            SendOutcome late = report.failed(
                kFailed, "the line went " + durationText(drainedLate) +
                             " late: the device sent it that long after it took it, so the "
                             "TNC's clock may be behind by that much; use an adapter that "
                             "sends at once, or check the TNC's clock with --verify");
            late.sent = true;
            return late;
        }
        return std::nullopt;
    };
    std::string sentLine;
    if (std::optional<SendOutcome> ended = sendTheLine(sentLine)) {
        return *ended;
    }
    // Once the TNC has been brought out of KISS mode: a fresh stamp.
    const auto sendAgain = [&](std::string& again) -> std::optional<SendOutcome> {
        plan = planAt(clock.now(), false);
        return sendTheLine(again);
    };
    const SendOutcome outcome = hearTheTnc(serial.conversation(), sentLine,
                                           {options.verify, options.probe, options.exact,
                                            order.settings, named, fileMoment.zoneName, &verifying},
                                           sendAgain, pcClock, utcYear(clock.now()), report);
    // A set goes into the log with what was measured; without --verify only
    // into a log there is already, which would otherwise keep a set that is
    // no longer the last.
    if (!options.verify && !outcome.stopped) {
        logged = readLoggedClock(system.clockLog);
    }
    if (!outcome.stopped && (options.verify || logged.text)) {
        ClockLogEntry entry = logBase;
        entry.at = logTimeOf(clock.now());
        entry.before = verifying.before;
        entry.set = true;
        entry.after = verifying.after;
        if (const std::optional<std::string> problem = logRun(system.clockLog, logged, entry)) {
            report.failed(kFailed, *problem);
        }
    }
    return outcome;
}

}  // namespace morvik::send
