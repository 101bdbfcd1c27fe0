// The console where the screen and the answer used to disagree, or the run
// used to hang: on a pseudo-terminal, through the line tool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/line_tool_run.h"
#include "e2e/morvik_run.h"
#include "e2e/pty_session.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "support/terminal_screen.h"

namespace morvik::test {
namespace {

using namespace std::chrono_literals;

const std::string kLeft = "\x1b[D";
const std::string kRight = "\x1b[C";
const std::string kHome = "\x1b[H";
const std::string kEnd = "\x1b[F";
const std::string kInsert = "\x1b[2~";
const std::string kDelete = "\x1b[3~";

struct EditCase {
    const char* name;
    std::vector<std::string> keys;  // sent one after the other, with pauses
    std::string line;
};

TEST(DumbTerminal, EditsWithoutAnyEscapeSequence) {
    const EditCase cases[] = {
        {"overwrite", {"abc" + kLeft + kLeft + "x\r"}, "axc"},
        {"insert at the start", {"abc" + kHome + kInsert + "Z" + kEnd + "y\r"}, "Zabcy"},
        {"Del", {"abcd" + kLeft + kLeft + kDelete + "\r"}, "abd"},
        {"Backspace in the middle", {"abcd" + kLeft + "\x7f\r"}, "abd"},
        {"Esc", {"abcdef" + kLeft, "\x1b", "xy\r"}, "xy"},
        {"Tab", {"ab\tc" + kHome + kRight + "\x7f\r"}, "b      c"},
    };
    const std::vector<std::string> base = baseEnvironment();
    for (const auto& env : {withVariable(base, "TERM=dumb"), base}) {
        for (const EditCase& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (env.size() == base.size() ? ", no TERM" : ", TERM=dumb"));
            PtySession session(lineTool({}, env), {.columns = 40, .sendDelay = 120ms});
            ASSERT_TRUE(session.waitFor("> "));
            for (const std::string& keys : c.keys) {
                session.send(keys);
            }
            ASSERT_TRUE(session.waitFor(lineReport(c.line))) << session.output();
            const std::string& shown = session.output();
            EXPECT_EQ(shown.find('\x1b'), std::string::npos) << testing::PrintToString(shown);
            test::TerminalScreen screen(24, 40);
            screen.feed(shown);
            ASSERT_FALSE(screen.rows().empty());
            EXPECT_EQ(screen.rows().front(), "> " + c.line) << testing::PrintToString(shown);
        }
    }
}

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

// How the terminal's own echo shows a line: control bytes as ^X.
std::string echoed(std::string_view line) {
    std::string shown;
    for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20) {
            shown += '^';
            shown += static_cast<char>(c + 0x40);
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Standard output not the terminal, the keys from the terminal: the line
// is read in the terminal's own line mode, whose echo shows the answer as
// it is taken whether the prompt reaches the terminal (through a pipe to
// cat) or not (into a file).
TEST(RedirectedOutput, TheTerminalShowsTheAnswerAsItIsTaken) {
    struct Case {
        const char* name;
        std::string keys;
        std::string line;
    };
    const std::string erase = "\x7f";  // the terminal's erase key
    const Case cases[] = {
        {"Home is taken as typed", "4800" + kHome + "96\r", "4800\x1b[H96"},
        {"erase", "4800" + erase + erase + erase + erase + "9600\r", "9600"},
        {"erase a character in overwrite", "48" + erase + "96\r", "496"},
        {"kill the line",
         "4800\x15"
         "9600\r",
         "9600"},
    };
    const std::string prompt = "Enter baud rate >";
    const TempDir directory;
    const std::string file = directory.file("out");
    for (const bool toCat : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (toCat ? ", | cat" : ", > file"));
            const Command command{
                {"/bin/sh", "-c", toCat ? R"("$0" "$1" | cat)" : R"("$0" "$1" > "$2")",
                 MORVIK_LINE_TOOL, prompt, file},
                withVariable(baseEnvironment(), "TERM=xterm"),
                {}};
            PtySession session(command, {.columns = 40});
            if (toCat) {
                ASSERT_TRUE(session.waitFor(prompt));
            } else {
                session.drain(300ms);
            }
            session.send(c.keys);
            ASSERT_TRUE(session.waitFor("\r\n")) << session.output();
            // The screen up to the line end of Enter; with cat, the line
            // comes again after it as standard output has it.
            const std::string shown = session.output().substr(0, session.output().find("\r\n"));
            const std::string report = "line:" + test::hexOf(c.line);
            if (toCat) {
                EXPECT_TRUE(session.waitFor(report)) << session.output();
            }
            for (int i = 0; i < 500 && !toCat && contentsOf(file).find(report) == std::string::npos;
                 ++i) {
                std::this_thread::sleep_for(10ms);
            }
            session.hangUp();
            session.wait();
            test::TerminalScreen screen(24, 40);
            screen.feed(shown);
            EXPECT_EQ(screen.errors(), "");
            EXPECT_EQ(screen.text(), (toCat ? prompt : "") + echoed(c.line) + "\n")
                << testing::PrintToString(shown);
            if (!toCat) {
                EXPECT_NE(contentsOf(file).find(prompt + c.line + "\r\n" + lineReport(c.line)),
                          std::string::npos)
                    << contentsOf(file);
            }
        }
    }
}

TEST(RedirectedOutput, TheBreakLineEndsOnTheTerminal) {
    PtySession session(lineTool(), {.pipeStdout = true});
    session.send("abc\x03");
    const ExitInfo exit = session.wait();
    EXPECT_TRUE(exit.exitedWith(130)) << describe(exit);
    test::TerminalScreen screen(24, 80);
    screen.feed(session.output());
    EXPECT_EQ(screen.text(), "abc*Break*\n") << testing::PrintToString(session.output());
    EXPECT_EQ(screen.cursor(), std::make_pair(std::size_t{1}, std::size_t{0}));
    EXPECT_EQ(session.pipedOutput(), "> abc*Break*\r\n");
}

// Reads until nothing more has come for a while.
void waitForQuiet(PtySession& session) {
    for (std::size_t size = std::string::npos; size != session.output().size();) {
        size = session.output().size();
        session.drain(200ms);
    }
}

// The window is resized while an answer is typed, to narrower and to wider,
// on a terminal that truncates its rows and on one that reflows them; then
// Esc, typing, editing and Enter. The screen is a model fed with what the
// terminal received, resized at the same point.
TEST(WindowResize, LeavesThePromptAndTheAnswerOnTheScreen) {
    struct Case {
        const char* name;
        std::string typed;  // before the resize
        unsigned short columns;
        bool inPlace;  // drawn again where it stood, not on a row below
    };
    const std::string prompt = "Enter a number >";  // 16 characters
    const std::string longAnswer = "abcdefghijklmnopqrstuvwxyz0123";
    const Case cases[] = {
        {"narrower, the line still fits", "abcdef", 30, true},
        {"narrower, the line wraps", "abcdef", 10, false},
        {"wider, the cursor on the wrapped row", longAnswer, 60, false},
        {"wider, the cursor on the first row", longAnswer + kHome, 60, true},
        {"narrower, a wrapped answer", longAnswer + kHome + kRight, 20, true},
    };
    using Resize = test::TerminalScreen::Resize;
    for (const Case& c : cases) {
        for (const Resize how : {Resize::Truncate, Resize::Reflow}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (how == Resize::Truncate ? ", truncating" : ", reflowing"));
            PtySession session(lineTool({prompt}), {.columns = 40, .sendDelay = 120ms});
            ASSERT_TRUE(session.waitFor(prompt));
            session.send(c.typed);
            const std::string letters = c.typed.substr(0, c.typed.find('\x1b'));
            ASSERT_TRUE(session.waitFor(letters.substr(letters.size() - 3)));
            waitForQuiet(session);
            const std::size_t beforeResize = session.output().size();
            session.resize(24, c.columns);
            session.drain(300ms);
            session.send("\x1b");
            session.send("xyz" + kLeft + kLeft + "Q\r");
            ASSERT_TRUE(session.waitFor(lineReport("xQz"))) << session.output();
            const std::string& shown = session.output();
            test::TerminalScreen screen(24, 40);
            screen.feed(shown.substr(0, beforeResize));
            screen.resize(c.columns, how);
            screen.feed(shown.substr(beforeResize));
            EXPECT_EQ(screen.errors(), "");
            // The prompt's row begins with what fits of it at any width.
            const std::string promptStart = prompt.substr(0, 10);
            std::size_t prompts = 0;
            std::string line;
            for (const std::string& row : screen.rows()) {
                if (row.starts_with(promptStart)) {
                    ++prompts;
                    line.clear();
                }
                if (row.starts_with("line:")) {
                    break;
                }
                line += row;
            }
            EXPECT_EQ(line, prompt + "xQz") << screen.text() << testing::PrintToString(shown);
            EXPECT_EQ(prompts, c.inPlace ? 1U : 2U) << screen.text();
        }
    }
}

// tmux, a terminal that reflows its rows when its window is resized, with
// a server of its own for one test: keys sent as typed, the screen
// captured as a person sees it (wrapped rows joined).
class Tmux {
  public:
    static constexpr const char* kProgram = "/usr/bin/tmux";

    Tmux() : socket_("morvik-test-" + std::to_string(::getpid()) + "-" + std::to_string(++made)) {}
    ~Tmux() { run({"kill-server"}); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    PipedRun run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {kProgram, "-L", socket_, "-f", "/dev/null"});
        // The pane's command runs in SHELL, else in the user's login shell,
        // which may be nologin.
        return runPiped(
            Command{std::move(arguments), withVariable(baseEnvironment(), "SHELL=/bin/sh"), {}},
            PipedInput::devNull(), 5s);
    }
    // The pane's lines, the history above it included.
    [[nodiscard]] std::string screen() const {
        return run({"capture-pane", "-p", "-J", "-S", "-"}).out;
    }
    // The pane's rows, the history included, as a person reads them on a
    // window `width` columns wide: a full row goes on in the next. (tmux
    // itself forgets that a row in its history went on in the row drawn
    // again below it.)
    [[nodiscard]] std::vector<std::string> lines(std::size_t width) const {
        std::vector<std::string> lines;
        bool goesOn = false;
        std::istringstream rows(run({"capture-pane", "-p", "-S", "-"}).out);
        for (std::string row; std::getline(rows, row);) {
            if (goesOn) {
                lines.back() += row;
            } else {
                lines.push_back(row);
            }
            goesOn = row.size() == width;
            lines.back().erase(lines.back().find_last_not_of(' ') + 1);
        }
        return lines;
    }
    [[nodiscard]] bool waitFor(std::string_view text) const {
        for (int i = 0; i < 100; ++i) {
            if (screen().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

  private:
    static inline int made = 0;
    std::string socket_;
};

// tmux answers the cursor position request: the line is drawn again in
// place, whatever the new width.
TEST(WindowResize, OnTmuxLeavesThePromptAndTheAnswerOnTheScreen) {
    if (!std::filesystem::exists(Tmux::kProgram)) {
        GTEST_SKIP() << "tmux is not installed";
    }
    struct Case {
        const char* name;
        std::string typed;  // before the resize
        bool home;          // and then Home
        std::string columns;
    };
    const std::string prompt = "Enter a number >";
    const std::string longAnswer = "abcdefghijklmnopqrstuvwxyz0123";
    const Case cases[] = {
        {"narrower, the line still fits", "abcdef", false, "30"},
        {"narrower, the line wraps", "abcdef", false, "12"},
        {"wider, the cursor on the wrapped row", longAnswer, false, "60"},
        {"wider, the cursor on the first row", longAnswer, true, "60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tmux tmux;
        const std::string tool = std::string(MORVIK_LINE_TOOL) + " '" + prompt + "'";
        ASSERT_TRUE(
            tmux.run({"new-session", "-d", "-x", "40", "-y", "24", tool}).exit.exitedWith(0));
        ASSERT_TRUE(tmux.waitFor(prompt));
        tmux.run({"send-keys", "-l", c.typed});
        ASSERT_TRUE(tmux.waitFor(c.typed.substr(c.typed.size() - 4)));
        if (c.home) {
            tmux.run({"send-keys", "Home"});
            std::this_thread::sleep_for(200ms);
        }
        ASSERT_TRUE(tmux.run({"resize-window", "-x", c.columns}).exit.exitedWith(0));
        std::this_thread::sleep_for(300ms);
        tmux.run({"send-keys", "Escape"});
        std::this_thread::sleep_for(200ms);
        tmux.run({"send-keys", "-l", "xyz"});
        tmux.run({"send-keys", "Left", "Left"});
        tmux.run({"send-keys", "-l", "Q"});
        tmux.run({"send-keys", "Enter"});
        ASSERT_TRUE(tmux.waitFor("line:78517a")) << tmux.screen();
        const std::string screen = tmux.screen();
        std::size_t prompts = 0;
        std::vector<std::string> answered;
        for (const std::string& line : tmux.lines(std::stoul(c.columns))) {
            if (line.find(prompt) != std::string::npos) {
                ++prompts;
            }
            if (line.ends_with(">xQz")) {
                answered.push_back(line);
            }
        }
        EXPECT_EQ(answered, std::vector<std::string>{prompt + "xQz"}) << screen;
        // The last prompt is the next one, after the line report.
        EXPECT_EQ(prompts, 2U) << screen;
    }
}

// Random answers, widenings and narrowings on tmux: the answer as taken
// stands once on the screen, with nothing after it.
TEST(WindowResize, OnTmuxLeavesTheAnswerOnceAndExactlyAfterAnyResizes) {
    if (!std::filesystem::exists(Tmux::kProgram)) {
        GTEST_SKIP() << "tmux is not installed";
    }
    const std::string prompt = "Enter baud rate >";
    const std::vector<std::string> widths = {"12", "20", "27", "33", "40", "61"};
    std::mt19937 random(20261225);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int round = 0; round < 12; ++round) {
        std::string typed;
        for (int i = pick(4, 50); i > 0; --i) {
            typed += static_cast<char>('a' + pick(0, 25));
        }
        const bool home = pick(0, 2) == 0;
        std::string resizes;
        std::size_t lastWidth = 0;
        const Tmux tmux;
        const std::string tool = std::string(MORVIK_LINE_TOOL) + " '" + prompt + "'";
        ASSERT_TRUE(tmux.run({"new-session", "-d", "-x",
                              widths[static_cast<std::size_t>(pick(1, 5))], "-y", "24", tool})
                        .exit.exitedWith(0));
        ASSERT_TRUE(tmux.waitFor(prompt));
        tmux.run({"send-keys", "-l", typed});
        ASSERT_TRUE(tmux.waitFor(typed.substr(typed.size() - 3)));
        if (home) {
            tmux.run({"send-keys", "Home"});
        }
        for (int i = pick(1, 3); i > 0; --i) {
            const std::string& width = widths[static_cast<std::size_t>(pick(0, 5))];
            resizes += " " + width;
            lastWidth = std::stoul(width);
            std::this_thread::sleep_for(150ms);
            ASSERT_TRUE(tmux.run({"resize-window", "-x", width}).exit.exitedWith(0));
        }
        std::this_thread::sleep_for(300ms);
        tmux.run({"send-keys", "End"});
        tmux.run({"send-keys", "-l", "Z"});
        tmux.run({"send-keys", "Enter"});
        const std::string answer = typed + "Z";
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << answer
                                        << (home ? ", Home" : "") << ", widths" << resizes);
        ASSERT_TRUE(tmux.waitFor("line:" + test::hexOf(answer))) << tmux.screen();
        const std::string screen = tmux.screen();
        std::vector<std::string> answered;
        for (const std::string& line : tmux.lines(lastWidth)) {
            if (line.starts_with(prompt) && line != prompt) {
                answered.push_back(line);
            }
        }
        EXPECT_EQ(answered, std::vector<std::string>{prompt + answer}) << screen;
    }
}

// An answer taller than a small window: the rows that scrolled off the top
// are out of the cursor's reach, so the answer goes on as the part around
// the cursor on a row of its own.
TEST(SmallWindow, OnTmuxShowsThePartOfALongAnswerAroundTheCursor) {
    if (!std::filesystem::exists(Tmux::kProgram)) {
        GTEST_SKIP() << "tmux is not installed";
    }
    const std::string prompt = "Enter baud rate >";
    std::string typed;
    for (int i = 0; i < 100; ++i) {  // six rows of twenty with the prompt
        typed += static_cast<char>('a' + i % 26);
    }
    const Tmux tmux;
    const std::string tool = std::string(MORVIK_LINE_TOOL) + " '" + prompt + "'";
    ASSERT_TRUE(tmux.run({"new-session", "-d", "-x", "20", "-y", "5", tool}).exit.exitedWith(0));
    ASSERT_TRUE(tmux.waitFor(prompt));
    tmux.run({"send-keys", "-l", typed});
    std::this_thread::sleep_for(300ms);
    tmux.run({"send-keys", "Home", "IC"});
    tmux.run({"send-keys", "-l", "X"});
    std::this_thread::sleep_for(300ms);
    const std::string shown = tmux.run({"capture-pane", "-p"}).out;
    tmux.run({"send-keys", "Enter"});
    ASSERT_TRUE(tmux.waitFor("line:58")) << tmux.screen();
    // The cursor's row: the answer from its start, the last column free.
    std::istringstream rows(shown);
    std::vector<std::string> lines;
    for (std::string row; std::getline(rows, row);) {
        lines.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    }
    const std::string start = ("X" + typed).substr(0, 19);
    EXPECT_NE(std::find(lines.begin(), lines.end(), start), lines.end()) << shown;
}

// Stopped with Ctrl-Z in a small window and brought back with `fg` from a
// shell in the pane: the line is drawn again from the top of the window,
// and Home puts the cursor on the answer's first character, not below it.
TEST(SmallWindow, OnTmuxAnAnswerDrawnAgainAfterAStopIsEditedWhereItStands) {
    if (!std::filesystem::exists(Tmux::kProgram) || !std::filesystem::exists("/bin/bash")) {
        GTEST_SKIP() << "tmux or bash is not installed";
    }
    const std::string prompt = "Enter baud rate >";
    std::string typed;
    for (int i = 0; i < 64; ++i) {  // five rows of twenty with the prompt
        typed += static_cast<char>('a' + i % 26);
    }
    const Tmux tmux;
    ASSERT_TRUE(tmux.run({"new-session", "-d", "-x", "20", "-y", "5", "env", "PS1=$ ", "/bin/bash",
                          "--norc", "--noprofile", "--noediting", "-i"})
                    .exit.exitedWith(0));
    ASSERT_TRUE(tmux.waitFor("$ "));
    tmux.run({"send-keys", "-l", std::string(MORVIK_LINE_TOOL) + " '" + prompt + "'"});
    tmux.run({"send-keys", "Enter"});
    ASSERT_TRUE(tmux.waitFor(prompt));
    tmux.run({"send-keys", "-l", typed});
    ASSERT_TRUE(tmux.waitFor(typed.substr(typed.size() - 4)));
    tmux.run({"send-keys", "C-z"});
    ASSERT_TRUE(tmux.waitFor("Stopped")) << tmux.screen();
    tmux.run({"send-keys", "-l", "fg"});
    tmux.run({"send-keys", "Enter"});
    std::this_thread::sleep_for(500ms);
    tmux.run({"send-keys", "Home"});
    std::this_thread::sleep_for(300ms);
    const std::string cursor = tmux.run({"display-message", "-p", "#{cursor_x},#{cursor_y}"}).out;
    EXPECT_EQ(cursor, "17,0\n") << tmux.run({"capture-pane", "-p"}).out;
    tmux.run({"send-keys", "-l", "Z"});
    tmux.run({"send-keys", "Enter"});
    ASSERT_TRUE(tmux.waitFor("line:" + test::hexOf("Z" + typed.substr(1)))) << tmux.screen();
    std::vector<std::string> answered;
    for (const std::string& line : tmux.lines(20)) {
        if (line.starts_with(prompt + "Z")) {
            answered.push_back(line);
        }
    }
    EXPECT_EQ(answered, std::vector<std::string>{prompt + "Z" + typed.substr(1)}) << tmux.screen();
}

// Typed in a window one to three columns wide (the answer on one row, the
// prompt left out), then widened and narrowed again: the row shows the
// whole answer, nothing of it twice, and the keys typed after.
TEST(SmallWindow, OnTmuxAVeryNarrowWindowWidenedShowsTheWholeAnswer) {
    if (!std::filesystem::exists(Tmux::kProgram)) {
        GTEST_SKIP() << "tmux is not installed";
    }
    for (const char* start : {"1", "3"}) {
        SCOPED_TRACE(start);
        const Tmux tmux;
        const std::string tool = std::string(MORVIK_LINE_TOOL) + " 'Enter baud rate >'";
        ASSERT_TRUE(
            tmux.run({"new-session", "-d", "-x", start, "-y", "5", tool}).exit.exitedWith(0));
        std::this_thread::sleep_for(300ms);
        tmux.run({"send-keys", "-l", "abcd"});
        std::this_thread::sleep_for(300ms);
        for (const char* width : {"81", "20"}) {
            ASSERT_TRUE(tmux.run({"resize-window", "-x", width}).exit.exitedWith(0));
            std::this_thread::sleep_for(300ms);
        }
        tmux.run({"send-keys", "-l", "uvw"});
        std::this_thread::sleep_for(300ms);
        const std::string shown = tmux.run({"capture-pane", "-p"}).out;
        EXPECT_NE(shown.find("\nabcduvw\n"), std::string::npos) << shown;
        tmux.run({"send-keys", "Enter"});
        ASSERT_TRUE(tmux.waitFor("line:" + test::hexOf("abcduvw"))) << tmux.screen();
    }
}

// tmux as it comes (escape-time 500 ms) holds a lone Esc until the next key
// and sends both at once.
TEST(EscapeKey, OnTmuxErasesAndTheKeyTypedAfterItActs) {
    if (!std::filesystem::exists(Tmux::kProgram)) {
        GTEST_SKIP() << "tmux is not installed";
    }
    const Tmux tmux;
    ASSERT_TRUE(tmux.run({"new-session", "-d", "-x", "40", "-y", "24", MORVIK_LINE_TOOL})
                    .exit.exitedWith(0));
    ASSERT_TRUE(tmux.waitFor("> "));
    tmux.run({"send-keys", "-l", "4800"});
    ASSERT_TRUE(tmux.waitFor("> 4800"));
    tmux.run({"send-keys", "Escape"});
    tmux.run({"send-keys", "-l", "9600"});
    tmux.run({"send-keys", "Enter"});
    ASSERT_TRUE(tmux.waitFor("line:")) << tmux.screen();
    EXPECT_NE(tmux.screen().find("> 9600\nline:39363030\n"), std::string::npos) << tmux.screen();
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
}  // namespace morvik::test
