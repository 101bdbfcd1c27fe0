// How well morvik-send measures a TNC's clock: RUNS runs of
// `morvik-send --measure` against the simulated TNC of the tests, its clock
// a random offset off (within 5 s, a new one each run) and its line paced at
// the device's speed. For each run: whether the reported offset holds the
// truth within the reported bound, the bound, and the time the run took.
//
//   morvik_clock_measurement_bench RUNS MORVIK_SEND SETTINGS
//
// Prints a summary and the line "figure<TAB>..." of bench/run_all.sh's form;
// exit status 0 when at least 95 of 100 runs held the truth.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/simulated_tnc_posix.h"
#include "tnc/tnc_clock_log.h"

namespace {

using namespace std::chrono;

// The stamp of now in UTC+3, the zone the runs are given.
std::string stampNow() {
    const std::time_t now = system_clock::to_time_t(system_clock::now()) + 3 * 3600;
    std::tm fields{};
    ::gmtime_r(&now, &fields);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d", fields.tm_year % 100,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    return text;
}

int runIn(const std::string& directory, const std::string& sender, const std::string& device) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(127);
        }
        std::freopen("/dev/null", "r", stdin);
        std::freopen("out.txt", "w", stdout);
        std::freopen("err.txt", "w", stderr);
        char tz[] = "TZ=<+03>-3";
        char path[] = "PATH=/usr/bin:/bin";
        char* env[] = {tz, path, nullptr};
        const std::string measure = "--measure";
        char* argv[] = {const_cast<char*>(sender.c_str()), const_cast<char*>(measure.c_str()),
                        const_cast<char*>(device.c_str()), nullptr};
        ::execve(sender.c_str(), argv, env);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s RUNS MORVIK_SEND SETTINGS\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::string sender = std::filesystem::absolute(argv[2]).string();
    const std::string settings = argv[3];
    std::mt19937 random(20270102);
    std::uniform_int_distribution<int> offsets(-5000, 5000);
    int held = 0;
    int measured = 0;
    std::vector<double> bounds;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const milliseconds truth{offsets(random)};
        morvik::test::SimulatedTnc tnc(
            {.characterBits = 10, .clockOffset = truth, .zone = hours(3)});
        char pattern[] = "/tmp/morvik-measure.XXXXXX";
        const std::string directory = ::mkdtemp(pattern);
        std::ofstream(directory + "/MORVIK.BAT", std::ios::binary)
            << ": MORVIK.BAT\r\n@ECHO OFF\r\nMODE COM1: " << settings
            << " > NUL\r\nECHO \b\b\b\b\bDAY " << stampNow() << " > COM1:\r\n";
        const auto start = steady_clock::now();
        const int status = runIn(directory, sender, tnc.path());
        times.push_back(duration<double>(steady_clock::now() - start).count());
        std::stringstream log;
        log << std::ifstream(directory + "/TNCCLOCK.LOG", std::ios::binary).rdbuf();
        const morvik::send::ClockLog read = morvik::send::readClockLog(log.str());
        if (status == 0 && read.entries.size() == 1 && read.entries[0].before) {
            ++measured;
            const morvik::send::ClockOffset found = *read.entries[0].before;
            bounds.push_back(duration<double, std::milli>(found.bound).count());
            // The log keeps milliseconds.
            if (abs(found.offset - truth) <= found.bound + milliseconds(1)) {
                ++held;
            }
        }
        std::filesystem::remove_all(directory);
    }
    std::printf("%s: %d runs, %d measured, %d held the truth within the bound\n", settings.c_str(),
                runs, measured, held);
    std::printf("bound: median %.1f ms, p95 %.1f ms, max %.1f ms\n", quantile(bounds, 0.5),
                quantile(bounds, 0.95), quantile(bounds, 1.0));
    std::printf("time of a run: median %.2f s, p95 %.2f s, max %.2f s\n", quantile(times, 0.5),
                quantile(times, 0.95), quantile(times, 1.0));
    const bool met = held * 100 >= 95 * runs;
    std::printf("figure\tmeasured offset within its bound, %s\t%d of %d\tat least 95 of 100\t%s\n",
                settings.c_str(), held, runs, met ? "yes" : "no");
    return met ? 0 : 1;
}
