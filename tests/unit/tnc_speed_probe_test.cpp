/*
 * Runs probeTncSpeed against a scripted line and checks the speed found, the report, the order of
 * tries and the speed the line is left at. The answer function gets the bytes of a send and the
 * line's speed, and returns the chunks the probe then hears. The probe makes one pass of plain CRs
 * over the speeds and, if no prompt came, a second pass with the KISS exit. Every probe gets a
 * line of its own, so no state passes from one to the next.
 */
#include "tnc/tnc_speed_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_tnc_line.h"

namespace morvik::send {
namespace {

using namespace std::chrono_literals;
using test::ScriptedTncLine;
using test::TncChunk;

// A TNC at `speed`, answering a CR with its prompt; in KISS mode it says
// nothing until the KISS exit.
ScriptedTncLine::Answer tncAt(int speed, bool kiss = false, std::string prompt = "cmd:") {
    // The lambda is mutable because its own copy of kiss is the TNC's state: once cleared, it
    // stays cleared for later sends.
    return [speed, kiss, prompt](std::string_view sent,
                                 int lineSpeed) mutable -> std::vector<TncChunk> {
        // The speed is compared before the KISS exit is looked for, so an exit sent at a wrong
        // speed gives noise and leaves the TNC in KISS mode.
        if (lineSpeed != speed) {
            return {{3ms, "\xf8"}};  // noise
        }
        if (kiss && sent.find(kKissExit) == std::string_view::npos) {
            return {};
        }
        kiss = false;
        return {{5ms, "\r\n" + prompt}};
    };
}

std::vector<int> speedsTried(const ScriptedTncLine& line) {
    std::vector<int> speeds;
    for (const auto& [bytes, speed] : line.sent()) {
        speeds.push_back(speed);
    }
    return speeds;
}

TEST(TncSpeedProbeTest, FindsTheSpeedAndSaysWhatToCorrect) {
    struct Case {
        int tncSpeed;
        int fileSpeed;
        bool kiss;
        // The file's speed comes first, then the others in ascending order without repeating it.
        // For a KISS TNC at 4800 with 9600 in the file, seven CRs bring no prompt, and the fifth
        // try of the second pass finds it: 12 sends.
        std::vector<int> tried;
        const char* report;
    };
    const Case cases[] = {
        {1200,
         9600,
         false,
         {9600, 300, 1200},
         "the TNC answers at 1200 baud; TNC.INI says 9600: correct its line 2"},
        {9600, 9600, false, {9600}, "the TNC answers at 9600 baud, as TNC.INI says"},
        {300,
         4800,
         false,
         {4800, 300},
         "the TNC answers at 300 baud; TNC.INI says 4800: correct its line 2"},
        {38400,
         1200,
         false,
         {1200, 300, 2400, 4800, 9600, 19200, 38400},
         "the TNC answers at 38400 baud; TNC.INI says 1200, and TNC.INI takes 300 to 9600 only: "
         "set the TNC to one of those speeds"},
        {2400,
         2400,
         true,
         {2400, 300, 1200, 4800, 9600, 19200, 38400, 2400},
         "the TNC answers at 2400 baud, once out of KISS mode, as TNC.INI says"},
        {4800,
         9600,
         true,
         {9600, 300, 1200, 2400, 4800, 19200, 38400, 9600, 300, 1200, 2400, 4800},
         "the TNC answers at 4800 baud, once out of KISS mode; TNC.INI says 9600: correct its "
         "line 2"},
    };
    for (const Case& c : cases) {
        ScriptedTncLine line(tncAt(c.tncSpeed, c.kiss), 9600);
        const SpeedProbe probe = probeTncSpeed(line, LineSettings{c.fileSpeed});
        // A fatal check, since the next line dereferences the optional.
        ASSERT_TRUE(probe.speed.has_value()) << c.report;
        EXPECT_EQ(*probe.speed, c.tncSpeed) << c.report;
        EXPECT_EQ(probe.afterKissExit, c.kiss) << c.report;
        EXPECT_EQ(probe.report, c.report);
        EXPECT_EQ(speedsTried(line), c.tried) << c.report;
        // The line goes back to the file's speed even when the TNC answered at another.
        EXPECT_EQ(line.speed(), c.fileSpeed) << c.report;
    }
}

TEST(TncSpeedProbeTest, AnyPromptCounts) {
    // These prompts share only a closing ':' or '>', so a match on "cmd:" alone would fail four of
    // them.
    for (const char* prompt : {"cmd:", "CMD>", ">", ":", "N0CALL>"}) {
        ScriptedTncLine line(tncAt(2400, false, prompt), 9600);
        const SpeedProbe probe = probeTncSpeed(line, LineSettings{});
        EXPECT_EQ(probe.speed, 2400) << prompt;
    }
}

TEST(TncSpeedProbeTest, SendsOnlyACarriageReturnTheKissExitAndCtrlC) {
    ScriptedTncLine line([](std::string_view, int) { return std::vector<TncChunk>{}; });
    const SpeedProbe probe = probeTncSpeed(line, LineSettings{1200});
    EXPECT_FALSE(probe.speed.has_value());
    EXPECT_EQ(probe.report,
              "no prompt from the TNC at 300, 1200, 2400, 4800, 9600, 19200 or 38400 baud, nor "
              "after the KISS exit and Ctrl-C: check that it is on, the cable and the device name");
    ASSERT_EQ(line.sent().size(), 2 * kProbedSpeeds.size());
    for (std::size_t i = 0; i < line.sent().size(); ++i) {
        EXPECT_EQ(line.sent()[i].first, i < kProbedSpeeds.size() ? "\r" : "\xc0\xff\xc0\x03\r")
            << i;
    }
    EXPECT_EQ(line.speed(), 1200);
    // What came at one speed is dropped before the next try.
    EXPECT_EQ(line.discards, static_cast<int>(2 * kProbedSpeeds.size()));
    // Each try waits its bound, no more: at 300 baud long enough for 64
    // characters after 300 ms of thought, and at 1200 and 2400 baud too.
    EXPECT_EQ(line.elapsed(), probeTime(LineSettings{1200}));
    // At 300 baud, 64 characters of 10 bits take 2134 ms, rounded up, and 300 ms more make 2434;
    // 1200 and 2400 baud give 834 and 567 the same way. The four faster speeds wait
    // kProbeListenTime each, and the factor 2 is for the two passes.
    EXPECT_EQ(probeTime(LineSettings{1200}), 2 * (2434ms + 834ms + 567ms + 4 * kProbeListenTime));
}

TEST(TncSpeedProbeTest, AStopOrAFailureEndsTheProbeAtTheFilesSpeed) {
    ScriptedTncLine stopped(
        [](std::string_view, int speed) {
            // Silence at 9600, 300 and 1200 brings the probe to 2400, where the stop arrives in
            // the middle of the first pass.
            return speed == 2400 ? std::vector<TncChunk>{{5ms, "", true}} : std::vector<TncChunk>{};
        },
        9600);
    const SpeedProbe probeStopped = probeTncSpeed(stopped, LineSettings{});
    EXPECT_TRUE(probeStopped.stopped);
    EXPECT_FALSE(probeStopped.speed.has_value());
    EXPECT_EQ(probeStopped.report, "stopped while looking for the TNC's speed");
    EXPECT_EQ(stopped.speed(), 9600);

    ScriptedTncLine failed([](std::string_view, int) { return std::vector<TncChunk>{}; }, 9600);
    failed.sendResult.failure = SendFailure{"Input/output error", ""};
    const SpeedProbe probeFailed = probeTncSpeed(failed, LineSettings{});
    EXPECT_EQ(
        probeFailed.report,
        "the device failed at 9600 baud while looking for the TNC's speed: Input/output error");
    // One send only: a failed device ends the probe at once, where silence would lead to the next
    // speed.
    EXPECT_EQ(failed.sent().size(), 1U);
}

}  // namespace
}  // namespace morvik::send
