// morvik-send measuring the simulated TNC's clock, which has an offset of
// its own, ticks at its whole seconds and paces the line at the device's
// speed: the offset reported holds the truth within its bound, --verify
// measures before and after the set, TNCCLOCK.LOG gets each run and gives
// the drift, and a TNC without a clock to measure says why.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/send_device.h"
#include "support/child.h"
#include "support/simulated_tnc_posix.h"
#include "support/temp_dir.h"
#include "tnc/tnc_clock_drift.h"
#include "tnc/tnc_clock_log.h"

namespace morvik::test {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using send::ClockLog;
using send::readClockLog;

// The simulated TNC's clock in kSendZone (UTC+3), this far off.
TncBehaviour clockOff(nanoseconds offset) {
    return {.characterBits = 10, .clockOffset = offset, .zone = 3h};
}

PipedRun sendIn(const TempDir& directory, const SimulatedTnc& tnc, const std::string& mode,
                std::vector<std::string> options,
                std::vector<std::string> env = withVariable(baseEnvironment(), kSendZone)) {
    directory.write("MORVIK.BAT", sendCommandFile(mode, stampAt(secondAhead(800ms)), '1'));
    std::vector<std::string> argv{MORVIK_SEND_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(tnc.path());
    return runPiped(Command{argv, std::move(env), directory.path()}, PipedInput::devNull(), 20s);
}

ClockLog logIn(const TempDir& directory) {
    return readClockLog(directory.read("TNCCLOCK.LOG").value_or(""));
}

// A few runs at each speed (bench/clock_measurement.sh makes a hundred).
void measuresWithinItsBound(const std::string& mode, nanoseconds aim) {
    for (const nanoseconds truth : {-4210ms, 2730ms}) {
        SCOPED_TRACE(mode + " " + std::to_string(truth.count()));
        SimulatedTnc tnc(clockOff(truth));
        TempDir directory;
        const PipedRun run = sendIn(directory, tnc, mode, {"--measure"});
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.out << run.err;
        const ClockLog log = logIn(directory);
        ASSERT_EQ(log.entries.size(), 1U) << run.out << run.err;
        ASSERT_TRUE(log.entries[0].before);
        const send::ClockOffset found = *log.entries[0].before;
        // The log keeps milliseconds.
        EXPECT_LE(abs(found.offset - truth), found.bound + 1ms)
            << duration<double>(found.offset).count() << " +/- "
            << duration<double>(found.bound).count();
        EXPECT_LE(found.bound, aim);
        EXPECT_NE(run.out.find(truth < 0s ? "morvik-send: the TNC is 4." : "the TNC is 2."),
                  std::string::npos)
            << run.out;
        // Only requests for the clock went.
        for (const TncCommandLine& line : tnc.lines()) {
            EXPECT_EQ(line.text, "DAY");
        }
    }
}

TEST(SendMeasure, At9600BaudTheOffsetHoldsTheTruthWithinAFewHundredths) {
    measuresWithinItsBound("9600,N,8,1", 50ms);
}

TEST(SendMeasure, At1200BaudTheOffsetHoldsTheTruthWithinAFewTenths) {
    measuresWithinItsBound("1200,N,8,1", 300ms);
}

TEST(SendMeasure, VerifyMeasuresBeforeAndAfterTheSetAndLogsIt) {
    SimulatedTnc tnc(clockOff(-4210ms));
    TempDir directory;
    const PipedRun run = sendIn(directory, tnc, "9600,N,8,1", {"--verify"});
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.out << run.err;
    EXPECT_NE(run.out.find("morvik-send: before the set: the TNC was 4."), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("morvik-send: no drift yet: no set in TNCCLOCK.LOG yet\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("morvik-send: after the set: the TNC is 0."), std::string::npos)
        << run.out;
    const std::string text = directory.read("TNCCLOCK.LOG").value_or("");
    EXPECT_TRUE(text.starts_with("# ")) << text;
    EXPECT_TRUE(text.ends_with(" " + tnc.path() + "\r\n")) << text;
    const ClockLog log = readClockLog(text);
    ASSERT_EQ(log.entries.size(), 1U);
    ASSERT_TRUE(log.entries[0].before && log.entries[0].after);
    EXPECT_TRUE(log.entries[0].set);
    EXPECT_EQ(log.entries[0].speed, 9600);
    EXPECT_LE(abs(log.entries[0].before->offset + 4210ms), log.entries[0].before->bound + 1ms);
    // The set left the TNC right, within what measuring it can tell.
    EXPECT_LE(abs(log.entries[0].after->offset), log.entries[0].after->bound + 2ms);
}

// A TNC that takes the seconds at the CR but keeps its tick at .30: after a
// set on the PC's second it reads 0.70 s ahead; the next run plans against
// the phase and leaves it 0.30 s behind.
TEST(SendMeasure, ATncThatKeepsItsOwnTickIsToldAndTheNextSetPlannedForIt) {
    TncBehaviour behaviour = clockOff(-4300ms);
    behaviour.keepsPhase = true;
    SimulatedTnc tnc(behaviour);
    TempDir directory;
    const PipedRun first = sendIn(directory, tnc, "9600,N,8,1", {"--verify"});
    EXPECT_TRUE(first.exit.exitedWith(0)) << describe(first.exit) << first.out << first.err;
    EXPECT_NE(first.out.find("morvik-send: the TNC keeps its own tick at ."), std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("s ahead\n"), std::string::npos) << first.out;
    const ClockLog once = logIn(directory);
    ASSERT_EQ(once.entries.size(), 1U);
    ASSERT_TRUE(once.entries[0].after);
    EXPECT_LE(abs(once.entries[0].after->offset - 700ms), once.entries[0].after->bound + 2ms);

    const PipedRun second = sendIn(directory, tnc, "9600,N,8,1", {"--verify"});
    EXPECT_TRUE(second.exit.exitedWith(0)) << describe(second.exit) << second.out << second.err;
    EXPECT_NE(second.out.find("(at the last set): the line goes to reach it just after its tick"),
              std::string::npos)
        << second.out;
    const ClockLog log = logIn(directory);
    ASSERT_EQ(log.entries.size(), 2U);
    ASSERT_TRUE(log.entries[1].after);
    const nanoseconds left = log.entries[1].after->offset;
    EXPECT_LE(abs(left + 300ms), log.entries[1].after->bound + 2ms)
        << duration<double>(left).count();
}

// The log's lines written a day apart (chosen times), the TNC now 1.82 s
// behind the error the last set left: 21.1 ppm slow.
TEST(SendMeasure, TheDriftOverFakedDaysHoldsTheTruthWithinOnePpm) {
    const double truth = -1.82 / 86400 * 1e6;
    SimulatedTnc tnc(clockOff(-1820ms));
    TempDir directory;
    const auto now = floor<milliseconds>(system_clock::now());
    const auto line = [](sys_time<milliseconds> at, const char* rest) {
        const std::string text = send::clockLogLine({at, 9600, {}, {}, false, {}, "x"});
        return text.substr(0, text.find(' ', 11)) + " " + rest + "\r\n";
    };
    directory.write("TNCCLOCK.LOG",
                    send::clockLogHeader() +
                        line(now - 48h, "9600 synced -30.000 0.020 set 0.000 0.001 x") +
                        line(now - 24h, "9600 synced -1.820 0.020 set 0.000 0.001 x"));
    // The PC clock synchronized, as the fault hooks tell it.
    const PipedRun run =
        sendIn(directory, tnc, "9600,N,8,1", {"--measure"},
               withVariable(withVariable(withVariable(baseEnvironment(), kSendZone),
                                         "MORVIK_TEST_CLOCK_SYNC=synchronized"),
                            std::string("LD_PRELOAD=") + MORVIK_FAULT_HOOKS));
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.out << run.err;
    EXPECT_NE(run.out.find(" in 24.0 h: 21 ppm slow (+/-0."), std::string::npos) << run.out;
    const ClockLog log = logIn(directory);
    ASSERT_EQ(log.entries.size(), 3U);
    const send::DriftHistory history = send::driftHistory(log.entries);
    ASSERT_TRUE(history.ofEntry[2]);
    EXPECT_NEAR(history.ofEntry[2]->ppm, truth, 1.0);
    EXPECT_LT(history.ofEntry[2]->boundPpm, 1.0);

    const PipedRun shown =
        runPiped(Command{{MORVIK_SEND_BINARY, "--history"}, baseEnvironment(), directory.path()},
                 PipedInput::devNull(), 10s);
    EXPECT_TRUE(shown.exit.exitedWith(0)) << shown.err;
    EXPECT_NE(shown.out.find("mean drift over 1 interval between sets (24.0 h): 21 ppm slow"),
              std::string::npos)
        << shown.out;
}

// A crystal far off (5 % fast) shows its drift within seconds: a set, then
// a measurement three seconds later.
TEST(SendMeasure, TheDriftOfTheTncsOwnCrystalIsMeasuredFromTheSet) {
    TncBehaviour behaviour = clockOff(-2s);
    behaviour.clockPpm = 50000;
    SimulatedTnc tnc(behaviour);
    TempDir directory;
    const std::vector<std::string> env =
        withVariable(withVariable(withVariable(baseEnvironment(), kSendZone),
                                  "MORVIK_TEST_CLOCK_SYNC=synchronized"),
                     std::string("LD_PRELOAD=") + MORVIK_FAULT_HOOKS);
    const PipedRun set = sendIn(directory, tnc, "9600,N,8,1", {"--verify"}, env);
    EXPECT_TRUE(set.exit.exitedWith(0)) << describe(set.exit) << set.out << set.err;
    std::this_thread::sleep_for(3s);
    const PipedRun later = sendIn(directory, tnc, "9600,N,8,1", {"--measure"}, env);
    EXPECT_TRUE(later.exit.exitedWith(0)) << describe(later.exit) << later.out << later.err;
    EXPECT_NE(later.out.find(" ppm fast (+/-"), std::string::npos) << later.out;
    const ClockLog log = logIn(directory);
    ASSERT_EQ(log.entries.size(), 2U);
    const send::DriftHistory history = send::driftHistory(log.entries);
    ASSERT_TRUE(history.ofEntry[1]);
    EXPECT_NEAR(history.ofEntry[1]->ppm, 50000, history.ofEntry[1]->boundPpm + 500)
        << history.ofEntry[1]->boundPpm;
}

TEST(SendMeasure, ATncWithoutAClockToMeasureSaysWhy) {
    struct Case {
        const char* name;
        TncBehaviour behaviour;
        const char* reason;
    };
    const Case cases[] = {
        {"no read-back", {.errorAnswer = "EH?"}, "the TNC refused DAY: EH?"},
        {"unset", {}, "the TNC's clock is not set"},
        {"slow", {.echo = false, .answerDelay = 900ms, .clockOffset = 0ms}, "its answers take "},
        {"off", {.mode = TncBehaviour::Mode::Silent}, "no answer to DAY within 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedTnc tnc(c.behaviour);
        TempDir directory;
        const PipedRun run = sendIn(directory, tnc, "9600,N,8,1", {"--measure"});
        EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit) << run.out << run.err;
        EXPECT_NE(run.err.find("morvik-send: the TNC's clock cannot be measured: " +
                               std::string(c.reason)),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(directory.exists("TNCCLOCK.LOG"));
    }
}

}  // namespace
}  // namespace morvik::test
