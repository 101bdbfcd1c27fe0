// Reads TNC.INI from the current directory once, as a run does, then prints
// the five settings and the peak resident memory in KiB.
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "clock/clock.h"
#include "console/console.h"
#include "run/failure.h"
#include "run/program.h"
#include "settings/settings_file.h"
#include "settings/working_directory.h"

namespace {

class SilentConsole : public morvik::Console {
  public:
    void setColour(morvik::Colour /*colour*/) override {}
    void writeText(std::string_view /*text*/) override {}
    std::string readLine(std::string_view /*prompt*/) override { return {}; }
    [[nodiscard]] bool isInteractive() const override { return false; }
    void waitForKey() override {}
};

class StillClock : public morvik::Clock {
  public:
    morvik::ClockReading now() override { return {}; }
    morvik::CivilTime toLocal(std::int64_t /*seconds*/) override { return {}; }
};

}  // namespace

int main() {
    SilentConsole console;
    StillClock clock;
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
