// The console where the screen and the answer used to disagree, or the run
// used to hang: on a pseudo-terminal, through the line tool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "e2e/line_tool_run.h"
#include "e2e/morvik_run.h"
#include "e2e/support/command.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/temp_dir.h"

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

// Standard input on a pipe that stays open and empty, standard output a
// colour terminal: the run is waiting for its answer when the signal comes
// from outside.
TEST(BreakFromOutside, PutsTheTerminalsColourBackWhenInputIsRedirected) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        const TempDir directory;
        const std::string fifo = directory.file("input");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Read and write: opening does not wait, and the input never ends.
        const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        const Command command{
            {"/bin/sh", "-c", R"(exec "$0" --colour < "$1")", MORVIK_LINE_TOOL, fifo},
            withVariable(baseEnvironment(), "TERM=xterm"),
            {}};
        PtySession session(command);
        ASSERT_TRUE(session.waitFor("\x1b[93m> "));
        session.drain(100ms);
        session.signal(signalNumber);
        const ExitInfo exit = session.wait();
        ::close(writer);
        EXPECT_TRUE(exit.killedBy(signalNumber)) << describe(exit);
        const std::string& shown = session.output();
        ASSERT_GE(shown.size(), 5U);
        EXPECT_EQ(shown.substr(shown.size() - 5), "\x1b[39m") << testing::PrintToString(shown);
    }
}

}  // namespace
}  // namespace morvik::e2e
