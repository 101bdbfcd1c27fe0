// morvik-send, the real program, with the simulated TNC on the device: the
// TNC takes the DAY line as a clock set, its CR at the moment the line would
// start sending, and its clock then reads the stamp's time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/morvik_run.h"
#include "e2e/send_device.h"
#include "support/child.h"
#include "support/simulated_tnc_posix.h"
#include "support/temp_dir.h"

namespace morvik::test {
namespace {

using namespace std::chrono_literals;

TEST(SendToTnc, TheTncTakesTheStampAtItsCarriageReturn) {
    struct Case {
        TncBehaviour behaviour;
        const char* modeArgument;
        std::chrono::microseconds lineTime;  // 22 characters to the end of the CR
    };
    const Case cases[] = {
        {{}, "9600,N,8,1", 22917us},
        {{.readBack = TncBehaviour::ReadBack::MonthDayYear, .echo = false}, "1200,E,7,1", 183333us},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modeArgument);
        SimulatedTnc tnc(c.behaviour);
        TempDir directory;
        const WallClock::time_point target = secondAhead(800ms);
        const std::string stamp = stampAt(target);
        directory.write("MORVIK.BAT", sendCommandFile(c.modeArgument, stamp, '1'));
        const PipedRun run = runPiped(Command{{MORVIK_SEND_BINARY, tnc.path()},
                                              withVariable(baseEnvironment(), kSendZone),
                                              directory.path()},
                                      PipedInput::devNull(), 15s);
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.err;
        ASSERT_TRUE(tnc.waitForLines(1, 5s));
        const TncCommandLine line = tnc.lines()[0];
        EXPECT_EQ(line.text, "DAY " + stamp);
        EXPECT_EQ(line.stamp, stamp);
        // A pseudo-terminal hands the bytes over at once: with the line time
        // added, the CR reaches the TNC at the stamp's moment.
        const auto error = line.carriageReturnAt + c.lineTime - target;
        EXPECT_LT(std::chrono::abs(error), 20ms)
            << std::chrono::duration<double, std::milli>(error).count() << " ms";
        EXPECT_EQ(tnc.received(), "\b\b\b\b\bDAY " + stamp + "\r\n");
    }
}

}  // namespace
}  // namespace morvik::test
