// morvik-send: carries MORVIK.BAT's DAY line to a serial device, on time.
#include <string_view>
#include <vector>

#include "send/send_report.h"
#include "send/send_run.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto system = morvik::send::makeSendSystem();
    morvik::send::StandardStreamsReport report;
    const morvik::send::SendOutcome outcome =
        morvik::send::runSend(arguments, system->parts(), report);
    if (outcome.stopped) {
        system->endAsStopped();
    }
    // Help, version or a dry run that could not be shown is no success; a
    // line that went out is one, report or not.
    if (!report.shown() && outcome.exitStatus == morvik::send::kSent && !outcome.sent) {
        return morvik::send::kFailed;
    }
    return outcome.exitStatus;
}
