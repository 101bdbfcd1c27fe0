// morvik-send: carries MORVIK.BAT's DAY line to a serial device, on time.
#include <csignal>
#include <cstdio>
#include <string_view>
#include <vector>

#include "send/send_run.h"

int main(int argc, char* argv[]) {
#ifdef SIGPIPE
    // A reader of the report that has gone away does not stop the sending.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto system = morvik::send::makeSendSystem();
    const morvik::send::SendOutcome outcome = morvik::send::runSend(arguments, system->parts());
    // Written whole: a byte 0 in a report does not end it.
    std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
    const bool shown = std::fflush(stdout) == 0;
    std::fwrite(outcome.err.data(), 1, outcome.err.size(), stderr);
    std::fflush(stderr);
    if (outcome.stopped) {
        system->endAsStopped();
    }
    // Help, version or a dry run that could not be shown is no success; a
    // line that went out is one, report or not.
    if (!shown && outcome.exitStatus == morvik::send::kSent && !outcome.sent) {
        return morvik::send::kFailed;
    }
    return outcome.exitStatus;
}
