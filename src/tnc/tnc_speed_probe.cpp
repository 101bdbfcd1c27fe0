/*
 * Finds the speed at which a TNC gives its prompt by trying one speed after another on the same
 * line. speedsToTry sets the order, tryAt makes one attempt and sorts it into one of four
 * outcomes, and probeTncSpeed runs up to two rounds of attempts, going on only while the outcome
 * is Nothing. An outcome that ends the search becomes a report text, and the line is set back to
 * the file's speed before the probe is returned.
 */
#include "tnc/tnc_speed_probe.h"

#include <vector>

#include "settings/port_choices.h"
#include "tnc/tnc_answer.h"
#include "tnc/tnc_listening.h"

namespace morvik::send {

namespace {

enum class Try { Prompt, Nothing, Stopped, Failed };

// `failure` is filled before each return of Failed, and probeTncSpeed relies on that when it reads
// failure->text().
Try tryAt(TncLine& line, const LineSettings& settings, std::string_view before,
          std::optional<SendFailure>& failure) {
    if (Result<void> set = line.setSpeed(settings.speed); !set) {
        failure = set.failure();
        return Try::Failed;
    }
    // What came at the speed before is no answer at this one.
    line.discardInput();
    // In the first round `before` is empty and a bare CR goes out; in the second the bytes are C0
    // FF C0 03 0D.
    TncSent sent = line.send(std::string(before) + "\r");
    // A stop is looked at before a failure, here and after listening, so it wins when both are
    // set.
    if (sent.stopped) {
        return Try::Stopped;
    }
    if (sent.failure) {
        failure = std::move(sent.failure);
        return Try::Failed;
    }
    Heard heard = listenToTnc(line, "\r", settings, kProbeListenTime);
    if (heard.stopped) {
        return Try::Stopped;
    }
    if (heard.failure) {
        failure = std::move(heard.failure);
        return Try::Failed;
    }
    // The year does not matter: only the prompt counts.
    return readTncAnswer(heard.bytes, "\r", 2000).prompt ? Try::Prompt : Try::Nothing;
}

std::string speedsText() {
    std::string text;
    for (std::size_t i = 0; i < kProbedSpeeds.size(); ++i) {
        text += (i == 0                          ? ""
                 : i + 1 == kProbedSpeeds.size() ? " or "
                                                 : ", ") +
                std::to_string(kProbedSpeeds[i]);
    }
    return text;
}

std::string foundReport(int speed, int fileSpeed, bool afterKissExit) {
    const std::string kiss = afterKissExit ? ", once out of KISS mode" : "";
    const std::string answers = "the TNC answers at " + std::to_string(speed) + " baud" + kiss;
    if (speed == fileSpeed) {
        return answers + ", as TNC.INI says";
    }
    const std::string says = "; TNC.INI says " + std::to_string(fileSpeed);
    // The TNC may be found at a speed that the settings do not offer; correcting the file cannot
    // help then, so the advice is to change the TNC.
    if (!isChoice(std::to_string(speed), kBaudRateChoices)) {
        return answers + says +
               ", and TNC.INI takes 300 to 9600 only: set the TNC to one of those speeds";
    }
    return answers + says + ": correct its line 2";
}

// The file's speed first, then the others.
std::vector<int> speedsToTry(int fileSpeed) {
    // For 1200 in the file the order is 1200, 300, 2400, 4800 and so on. A file speed outside
    // kProbedSpeeds makes eight tries a round instead of seven.
    std::vector<int> speeds{fileSpeed};
    for (const int speed : kProbedSpeeds) {
        if (speed != fileSpeed) {
            speeds.push_back(speed);
        }
    }
    return speeds;
}

}  // namespace

std::chrono::milliseconds probeTime(const LineSettings& file) {
    std::chrono::milliseconds total{0};
    for (const int speed : speedsToTry(file.speed)) {
        LineSettings at = file;
        at.speed = speed;
        // Doubled because each speed may be tried in both rounds: seven speeds at 500 ms or more
        // give at least 7 s. Time spent sending is not counted.
        total += 2 * listenBound(kProbeListenTime, at);
    }
    return total;
}

SpeedProbe probeTncSpeed(TncLine& line, const LineSettings& file) {
    const int fileSpeed = file.speed;
    SpeedProbe probe;
    const std::vector<int> speeds = speedsToTry(fileSpeed);
    std::optional<SendFailure> failure;
    for (const bool kissExit : {false, true}) {
        const std::string before =
            kissExit ? std::string(kKissExit) + std::string(kCommandCharacter) : std::string();
        for (const int speed : speeds) {
            LineSettings at = file;
            at.speed = speed;
            const Try result = tryAt(line, at, before, failure);
            if (result == Try::Prompt) {
                probe.speed = speed;
                probe.afterKissExit = kissExit;
                probe.report = foundReport(speed, fileSpeed, kissExit);
            } else if (result == Try::Stopped) {
                probe.stopped = true;
                probe.report = "stopped while looking for the TNC's speed";
            } else if (result == Try::Failed) {
                probe.report = "the device failed at " + std::to_string(speed) +
                               " baud while looking for the TNC's speed: " + failure->text();
            }
            if (result != Try::Nothing) {
                // The file's speed again, whatever came.
                static_cast<void>(line.setSpeed(fileSpeed));
                return probe;
            }
        }
    }
    static_cast<void>(line.setSpeed(fileSpeed));
    probe.report = "no prompt from the TNC at " + speedsText() +
                   " baud, nor after the KISS exit and Ctrl-C: check that it is on, the cable and "
                   "the device name";
    return probe;
}

}  // namespace morvik::send
