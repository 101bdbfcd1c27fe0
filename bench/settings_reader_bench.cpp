// Reads TNC.INI from the current directory once, as a run does, then prints
// the five settings and the peak resident memory in KiB.
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "failure/failure.h"
#include "files/working_directory.h"
#include "program/program.h"
#include "settings/settings_file.h"
#include "support/fake_clock.h"
#include "support/scripted_console.h"

int main() {
    // A console with no answers that shows nothing, a clock that stands still.
    morvik::test::ScriptedConsole console;
    morvik::test::FakeClock clock(2000, 1, 1, 0, 0, 0, 0);
    const auto directory = morvik::makeCurrentDirectory();
    morvik::Program program(console, clock, *directory);
    try {
        morvik::readSettingsFile(program);
    } catch (const morvik::Failure& failure) {
        std::fprintf(stderr, "%s in %s\n", failure.message.c_str(), failure.location.c_str());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const morvik::PortSettings& s = program.settings;
    std::printf("settings [%s] [%s] [%s] [%s] [%s]\npeak_rss_kib %ld\n", s.comPort.c_str(),
                s.baudRate.c_str(), s.parity.c_str(), s.dataBits.c_str(), s.stopBits.c_str(),
                usage.ru_maxrss);
    return 0;
}
