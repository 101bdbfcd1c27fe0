// Job control while the system console reads from a terminal: a stop gives
// the terminal its own settings back for the stop, and the program, once
// continued in the foreground, reads on with the raw settings and draws its
// line again; in the background it draws nothing. Where no shell could
// continue it (a session of its own), it never stops. Driven with the line
// test program, which prints each line it reads as "line:" and the line's
// bytes in hex, run as a job of a real shell.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/shell_job.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "support/terminal_screen.h"
#include "support/transcripts.h"

namespace morvik::test {
namespace {

using namespace std::chrono_literals;

Command lineTool(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), MORVIK_LINE_TOOL);
    return Command{std::move(arguments), withVariable(baseEnvironment(), "TERM=xterm"), {}};
}

#define REQUIRE_SHELL()                                    \
    if (!ShellJob::available()) {                          \
        GTEST_SKIP() << ShellJob::kShell << " is missing"; \
    }

std::vector<std::string> tool(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), MORVIK_LINE_TOOL);
    return arguments;
}

bool rawNow(const PtySession& session) {
    return (session.settings().c_lflag & static_cast<tcflag_t>(ECHO | ICANON)) == 0;
}

// The raw settings come back once the program has been continued; keys sent
// before that would meet the terminal's own line editing.
bool waitUntilRaw(const PtySession& session) {
    for (int i = 0; i < 1000 && !rawNow(session); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    return rawNow(session);
}

// What the program prints for the line "abc".
const char* const kReportOfAbc = "line:616263\r\n";

// What the terminal received since `from`.
std::string since(const PtySession& session, std::size_t from) {
    return session.output().substr(from);
}

// Types "ab" at the prompt of a job started with these arguments.
void startTypingAb(ShellJob& job) {
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.session().waitFor("> "));
    job.session().send("ab");
    ASSERT_TRUE(job.session().waitFor("ab"));
    ASSERT_TRUE(waitUntilRaw(job.session()));
}

// Ends the line with "c", then the job with the break key.
void finishWithC(ShellJob& job) {
    job.session().send("c\r");
    EXPECT_TRUE(job.session().waitFor(kReportOfAbc))
        << testing::PrintToString(job.session().output());
    job.session().send("\x03");
    EXPECT_EQ(job.exitStatus(), 130);
    EXPECT_TRUE(sameSettings(job.session().settings(), job.session().initialSettings()));
}

// Stopped however, and brought back with `fg`: the terminal had its own
// settings meanwhile; raw again, the prompt's row and the answer are drawn
// again, and typing goes on. SIGSTOP is seen by nobody but the shell, which
// puts its own settings back: the continue alone brings raw back.
TEST(JobControl, AStopOfAnyKindWhileALineIsTypedEndsInTheLineDrawnAgainAndTypingGoesOn) {
    REQUIRE_SHELL();
    for (const int signalNumber : {SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP}) {
        SCOPED_TRACE(signalNumber);
        ShellJob job(tool());
        startTypingAb(job);
        job.signal(signalNumber);
        ASSERT_TRUE(job.waitForStop());
        job.session().drain(100ms);
        EXPECT_TRUE(sameSettings(job.session().settings(), job.session().initialSettings()));
        const std::size_t beforeContinue = job.session().output().size();
        job.shell("fg");
        ASSERT_TRUE(waitUntilRaw(job.session()));
        ASSERT_TRUE(job.session().waitFor("\r> ab"))
            << testing::PrintToString(since(job.session(), beforeContinue));
        finishWithC(job);
    }
}

TEST(JobControl, AStopDuringTheKeyWaitRestoresTheTerminalAndTheKeyEndsTheWaitAfterIt) {
    REQUIRE_SHELL();
    ShellJob job(tool({"--wait"}));
    ASSERT_TRUE(job.started());
    PtySession& session = job.session();
    ASSERT_TRUE(session.waitFor("> "));
    session.send("ab\r");
    ASSERT_TRUE(session.waitFor("wait:"));
    session.drain(600ms);  // past the pause, into the wait itself
    ASSERT_TRUE(rawNow(session));
    job.signal(SIGTSTP);
    ASSERT_TRUE(job.waitForStop());
    session.drain(100ms);
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    job.shell("fg");
    ASSERT_TRUE(waitUntilRaw(session));
    // The wait's row is shown again.
    ASSERT_TRUE(session.waitFor("\rwait:")) << testing::PrintToString(session.output());
    session.send("x");
    ASSERT_TRUE(session.waitFor("key")) << testing::PrintToString(session.output());
    EXPECT_EQ(job.exitStatus(), 0);
    EXPECT_EQ(session.output().find("x\r"), std::string::npos);
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
}

struct StopCase {
    const char* name;
    bool ctrlZ;  // else SIGTSTP from outside
};
const StopCase kStops[] = {{"Ctrl-Z", true}, {"SIGTSTP", false}};

void stop(ShellJob& job, const StopCase& how) {
    if (how.ctrlZ) {
        job.session().send("\x1a");
    } else {
        job.signal(SIGTSTP);
    }
}

// As a shell's line editor does: the line is left below the answer, the
// terminal's own settings and colour are back while the program is stopped;
// continued, it has its raw settings and its colour again and draws the
// prompt's row and the answer again, and typing goes on.
TEST(JobControl, SuspendsDuringAnAnswerAndDrawsItAgainWhenContinued) {
    REQUIRE_SHELL();
    for (const StopCase& how : kStops) {
        SCOPED_TRACE(how.name);
        ShellJob job(tool({"--colour"}));
        ASSERT_TRUE(job.started());
        PtySession& session = job.session();
        ASSERT_TRUE(session.waitFor("> "));
        session.send("abc\x1b[D");
        ASSERT_TRUE(session.waitFor("\x1b[1D"));
        const std::size_t beforeStop = session.output().size();
        stop(job, how);
        ASSERT_TRUE(job.waitForStop());
        session.drain(100ms);
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
        // To the end of the answer, a line end, and the terminal's colour;
        // then the shell's own words.
        EXPECT_TRUE(since(session, beforeStop).starts_with("\x1b[1C\r\n\x1b[39m"))
            << testing::PrintToString(since(session, beforeStop));
        job.shell("fg");
        ASSERT_TRUE(waitUntilRaw(session));
        ASSERT_TRUE(session.waitFor("\x1b[93m\r> abc\x1b[1D"))
            << testing::PrintToString(session.output());
        session.send("X\r");
        ASSERT_TRUE(session.waitFor("line:616258\r\n")) << testing::PrintToString(session.output());
        test::TerminalScreen screen(24, 80);
        screen.feed(session.output());
        EXPECT_EQ(screen.errors(), "");
        const std::string text = screen.text();
        EXPECT_NE(text.find("> abc\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n> abX\nline:616258\n"), std::string::npos) << text;
        session.send("\x03");
        EXPECT_EQ(job.exitStatus(), 130);
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    }
}

TEST(JobControl, SuspendsDuringTheKeyWaitWithTheTerminalsColour) {
    REQUIRE_SHELL();
    for (const StopCase& how : kStops) {
        SCOPED_TRACE(how.name);
        ShellJob job(tool({"--colour", "--wait"}));
        ASSERT_TRUE(job.started());
        PtySession& session = job.session();
        ASSERT_TRUE(session.waitFor("> "));
        session.send("ab\r");
        ASSERT_TRUE(session.waitFor("wait:"));
        session.drain(600ms);  // past the pause, into the wait itself
        const std::size_t beforeStop = session.output().size();
        stop(job, how);
        ASSERT_TRUE(job.waitForStop());
        session.drain(100ms);
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
        EXPECT_TRUE(since(session, beforeStop).starts_with("\r\n\x1b[39m"))
            << testing::PrintToString(since(session, beforeStop));
        job.shell("fg");
        ASSERT_TRUE(waitUntilRaw(session));
        ASSERT_TRUE(session.waitFor("\x1b[93m\rwait:"));
        session.send("x");
        ASSERT_TRUE(session.waitFor("key")) << testing::PrintToString(session.output());
        EXPECT_EQ(job.exitStatus(), 0);
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    }
}

// `bg` continues the job in the background: it draws nothing there and
// stops again, waiting to be brought forward; `fg` draws the line again.
TEST(JobControl, ContinuedInTheBackgroundDrawsNothingUntilBroughtForward) {
    REQUIRE_SHELL();
    ShellJob job(tool({"--colour"}));
    startTypingAb(job);
    PtySession& session = job.session();
    session.send("\x1a");
    ASSERT_TRUE(job.waitForStop());
    session.drain(100ms);
    const std::size_t beforeBg = session.output().size();
    job.shell("bg");
    session.drain(300ms);
    ASSERT_TRUE(job.waitForStop());
    session.drain(100ms);
    const std::string inBackground = since(session, beforeBg);
    EXPECT_EQ(inBackground.find("> ab"), std::string::npos) << testing::PrintToString(inBackground);
    EXPECT_EQ(inBackground.find("\x1b["), std::string::npos)
        << testing::PrintToString(inBackground);
    job.shell("fg");
    ASSERT_TRUE(waitUntilRaw(session));
    ASSERT_TRUE(session.waitFor("\x1b[93m\r> ab")) << testing::PrintToString(session.output());
    finishWithC(job);
}

// A window narrowed below the prompt while the program was stopped, with an
// answer taller than the window: drawn again on one row, at the new width.
TEST(JobControl, ContinuedInAWindowNarrowerThanThePromptDrawsTheAnswerOnOneRow) {
    REQUIRE_SHELL();
    ShellJob job(tool({"Enter baud rate >"}), {.rows = 5, .columns = 30});
    ASSERT_TRUE(job.started());
    PtySession& session = job.session();
    ASSERT_TRUE(session.waitFor("rate >"));
    const std::string answer(160, 'q');
    session.send(answer);
    session.drain(300ms);
    session.send("\x1a");
    ASSERT_TRUE(job.waitForStop());
    session.drain(100ms);
    for (const unsigned short width : {std::uint16_t{10}, std::uint16_t{1}}) {
        SCOPED_TRACE(width);
        session.resize(5, width);
        job.shell("fg");
        ASSERT_TRUE(waitUntilRaw(session));
        session.drain(200ms);
        session.send("\x1a");
        ASSERT_TRUE(job.waitForStop()) << testing::PrintToString(session.output());
        session.drain(100ms);
    }
    session.resize(5, 30);
    job.shell("fg");
    ASSERT_TRUE(waitUntilRaw(session));
    session.send("\r");
    std::string hex;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        hex += "71";
    }
    ASSERT_TRUE(session.waitFor("line:" + hex + "\r\n"))
        << testing::PrintToString(session.output());
    session.send("\x03");
    EXPECT_EQ(job.exitStatus(), 130);
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
}

// Run by a shell without job control (`sh -c`, a script) that the
// interactive shell runs: the program's parent is of its own group, and
// the interactive shell above it continues them both.
TEST(JobControl, StopsUnderAShellWithoutJobControlThatTheShellRuns) {
    REQUIRE_SHELL();
    ShellJob job("/bin/sh -c " +
                 ShellJob::commandLineOf({ShellJob::commandLineOf(tool()) + "; exit $?"}));
    startTypingAb(job);
    const std::size_t beforeStop = job.session().output().size();
    job.session().send("\x1a");
    ASSERT_TRUE(job.waitForStop());
    job.session().drain(100ms);
    EXPECT_EQ(since(job.session(), beforeStop).find('\a'), std::string::npos);
    EXPECT_TRUE(sameSettings(job.session().settings(), job.session().initialSettings()));
    job.shell("fg");
    ASSERT_TRUE(waitUntilRaw(job.session()));
    ASSERT_TRUE(job.session().waitFor("\r> ab"));
    finishWithC(job);
}

// A normal run started in the background reads nothing and asks the
// terminal nothing: it shows the command and ends, never stopped.
TEST(JobControl, ANormalRunInTheBackgroundEndsWithoutStopping) {
    REQUIRE_SHELL();
    const TempDir directory;
    directory.write("TNC.INI", kValidSettingsFile);
    ShellJob job("cd " + ShellJob::commandLineOf({directory.path()}) + " && " +
                 ShellJob::commandLineOf({MORVIK_BINARY}) + " &");
    ASSERT_TRUE(job.session().waitFor("Sending Command:  DAY ")) << job.session().output();
    job.shell("wait");
    job.session().drain(200ms);
    EXPECT_EQ(job.session().output().find("Stopped"), std::string::npos) << job.session().output();
    EXPECT_EQ(job.session().output().find("\x1b]11;?"), std::string::npos);
    EXPECT_TRUE(directory.read("MORVIK.BAT"));
}

// With standard output redirected the line is read in the terminal's own
// line mode: what was typed of it before a stop is there again after `fg`,
// and not read by the shell meanwhile.
TEST(JobControl, LineModeKeepsTheAnswerTypedBeforeAStop) {
    REQUIRE_SHELL();
    const TempDir directory;
    const std::string out = directory.file("out.txt");
    ShellJob job(ShellJob::commandLineOf(tool()) + " > " + ShellJob::commandLineOf({out}));
    ASSERT_TRUE(job.started());
    PtySession& session = job.session();
    const auto inLineMode = [&] {
        for (int i = 0; i < 1000; ++i) {
            if (session.settings().c_cc[VEOL] == 0x03) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };
    ASSERT_TRUE(inLineMode());
    session.send("48");
    ASSERT_TRUE(session.waitFor("48"));
    session.send("\x1a");
    ASSERT_TRUE(job.waitForStop());
    session.drain(100ms);
    job.shell("fg");
    ASSERT_TRUE(job.waitForRunning());
    ASSERT_TRUE(inLineMode());
    session.drain(100ms);
    session.send("00\r");
    session.send("\x03");
    EXPECT_EQ(job.exitStatus(), 130);
    const std::optional<std::string> written = directory.read("out.txt");
    ASSERT_TRUE(written);
    EXPECT_NE(written->find("> 4800\r\nline:34383030\r\n"), std::string::npos)
        << testing::PrintToString(*written);
    // The shell took nothing of it for a command.
    EXPECT_EQ(session.output().find("48: command not found"), std::string::npos)
        << testing::PrintToString(session.output());
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
}

// In a session of its own no shell could continue the program: Ctrl-Z (and
// SIGTSTP, which cannot be told from it) rings the bell, SIGTTIN and SIGTTOU
// from outside do nothing, and the line goes on being typed, in the key wait
// as well.
TEST(JobControl, WhereNothingCouldContinueTheProgramItNeverStops) {
    PtySession session(lineTool({"--wait"}));
    ASSERT_TRUE(session.waitFor("> "));
    session.send("ab");
    ASSERT_TRUE(session.waitFor("ab"));
    const std::size_t beforeStop = session.output().size();
    session.send("\x1a");
    ASSERT_TRUE(session.waitFor("\a"));
    for (const int signalNumber : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        session.signal(signalNumber);
    }
    EXPECT_FALSE(session.waitForStop(300ms));
    EXPECT_EQ(since(session, beforeStop), "\a\a");
    EXPECT_TRUE(rawNow(session));
    session.send("c\r");
    // Written once the terminal has its own settings again: CR CR LF.
    ASSERT_TRUE(session.waitFor("line:616263\r")) << testing::PrintToString(session.output());
    ASSERT_TRUE(session.waitFor("wait:"));
    session.drain(600ms);
    session.send("\x1a");
    ASSERT_TRUE(session.waitFor("\a"));
    EXPECT_FALSE(session.waitForStop(300ms));
    session.send("x");
    ASSERT_TRUE(session.waitFor("key"));
    EXPECT_TRUE(session.wait().exitedWith(0));
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
}

// Ignored when the program started, SIGTSTP stays ignored: no stop, and the
// line goes on being typed in raw mode.
TEST(JobControl, AnIgnoredStopSignalStaysIgnored) {
    const Command command{{"/bin/sh", "-c", R"(trap '' TSTP; exec "$0")", MORVIK_LINE_TOOL},
                          withVariable(baseEnvironment(), "TERM=xterm"),
                          {}};
    PtySession session(command);
    ASSERT_TRUE(session.waitFor("> "));
    session.send("ab");
    ASSERT_TRUE(session.waitFor("ab"));
    session.signal(SIGTSTP);
    session.send("c\r");
    EXPECT_TRUE(session.waitFor(kReportOfAbc)) << testing::PrintToString(session.output());
    EXPECT_TRUE(rawNow(session));
    EXPECT_FALSE(session.waitForStop(0ms));
    session.send("\x03");
    const ExitInfo exit = session.wait();
    EXPECT_TRUE(exit.exitedWith(130)) << describe(exit);
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
}

}  // namespace
}  // namespace morvik::test
