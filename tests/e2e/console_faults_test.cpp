// The console where the screen and the answer used to disagree, or the run
// used to hang: on a pseudo-terminal, through the line tool.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/line_tool_run.h"
#include "e2e/morvik_run.h"
#include "e2e/support/command.h"
#include "e2e/support/pty_session.h"

namespace morvik::e2e {
namespace {

using namespace std::chrono_literals;

TEST(KeyWait, EndsOnAClockThatStandsStill) {
    MORVIK_NEEDS_FIXED_CLOCK();
    // The monotonic clock stands still too.
    std::vector<std::string> env = withVariable(baseEnvironment(), "TERM=xterm");
    env = withVariable(env, "LD_PRELOAD=" + faketimeLibrary());
    env = withVariable(env, "FAKETIME=" + std::string(kFixedTime));
    PtySession session(lineTool({"--wait"}, env));
    ASSERT_TRUE(session.waitFor("> "));
    session.send("ab\r");
    ASSERT_TRUE(session.waitFor("wait:"));
    session.drain(600ms);
    session.send("k");
    EXPECT_TRUE(session.waitFor("key", 5s)) << testing::PrintToString(session.output());
    EXPECT_TRUE(session.wait().exitedWith(0));
}

}  // namespace
}  // namespace morvik::e2e
