// The line input of the system console, driven through a pseudo-terminal
// with the bytes real keys send, and through pipes. The test program prints
// each line it reads as "line:" and the line's bytes in hex.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/line_tool_run.h"
#include "e2e/pty_session.h"
#include "support/child.h"
#include "support/edit_cases.h"

namespace morvik::test {
namespace {

using namespace std::chrono_literals;

// Every escape sequence in the output ends in one of these: colour, the
// four relative cursor movements, the erasure of the rest of a row, and the
// cursor position request (ESC [ 6 n). Nothing places the cursor or clears
// the screen.
std::string disallowedSequences(std::string_view output) {
    std::string found;
    for (std::size_t i = output.find('\x1b'); i != std::string_view::npos;
         i = output.find('\x1b', i + 1)) {
        std::size_t end = i + 1;
        if (end < output.size() && output[end] == '[') {
            ++end;
            while (end < output.size() && output[end] >= 0x20 && output[end] <= 0x3f) {
                ++end;
            }
        }
        const std::string_view sequence = output.substr(i, end + 1 - i);
        const bool request = sequence == "\x1b[6n";
        if (end >= output.size() ||
            (std::string_view("ABCDKm").find(output[end]) == std::string_view::npos && !request)) {
            found += testing::PrintToString(std::string(sequence)) + " ";
        }
    }
    return found;
}

// The editing keys as an xterm sends them.
class LineEditor : public testing::Test {
  protected:
    const std::string kLeft = "\x1b[D";
    const std::string kRight = "\x1b[C";
    const std::string kHome = "\x1b[H";
    const std::string kInsert = "\x1b[2~";
    const std::string kDelete = "\x1b[3~";
};

struct KeysCase {
    const char* name;
    std::vector<std::string> keys;  // sent one after the other, with pauses
    std::string line;
};

// The bytes an xterm sends for each key of a script, in the pieces they are
// sent in: a lone Esc goes by itself, with pauses around it.
std::vector<std::string> xtermBytes(std::string_view script) {
    using Name = ScriptKey::Name;
    std::vector<std::string> pieces(1);
    for (const ScriptKey& key : namedKeys(script)) {
        switch (key.name) {
            case Name::Character:
                pieces.back() += key.character;
                break;
            case Name::Left:
                pieces.back() += "\x1b[D";
                break;
            case Name::Right:
                pieces.back() += "\x1b[C";
                break;
            case Name::Home:
                pieces.back() += "\x1b[H";
                break;
            case Name::End:
                pieces.back() += "\x1b[F";
                break;
            case Name::Ins:
                pieces.back() += "\x1b[2~";
                break;
            case Name::Del:
                pieces.back() += "\x1b[3~";
                break;
            case Name::BS:
                pieces.back() += "\x7f";
                break;
            case Name::Tab:
                pieces.back() += "\t";
                break;
            case Name::Enter:
                pieces.back() += "\r";
                break;
            case Name::Esc:
                pieces.emplace_back("\x1b");
                pieces.emplace_back();
                break;
        }
    }
    return pieces;
}

TEST_F(LineEditor, MakesTheEditsOfEveryLineInput) {
    for (const EditCase& c : kEditCases) {
        SCOPED_TRACE(c.keys);
        PtySession session(lineTool(), {.sendDelay = 120ms});
        ASSERT_TRUE(session.waitFor("> "));
        for (const std::string& bytes : xtermBytes(c.keys)) {
            if (!bytes.empty()) {
                session.send(bytes);
            }
        }
        EXPECT_TRUE(session.waitFor(lineReport(c.line))) << session.output();
        EXPECT_EQ(disallowedSequences(session.output()), "");
    }
}

// The byte forms of the keys, and the bytes that are no keys of the editor.
TEST_F(LineEditor, EditsWithTheBytesRealKeysSend) {
    const std::string full(255, 'a');
    const KeysCase cases[] = {
        {"LF ends the line too", {"ab\n"}, "ab"},
        {"keypad Left and Right", {"abc\x1bOD\x1bOD\x1bOCx\r"}, "abx"},
        {"Home ESC [ H", {"abc\x1b[Hx\r"}, "xbc"},
        {"Home ESC [ 1 ~", {"abc\x1b[1~x\r"}, "xbc"},
        {"Home ESC [ 7 ~", {"abc\x1b[7~x\r"}, "xbc"},
        {"Home ESC O H", {"abc\x1bOHx\r"}, "xbc"},
        {"End ESC [ F", {"abc" + kHome + "\x1b[Fx\r"}, "abcx"},
        {"End ESC [ 4 ~", {"abc" + kHome + "\x1b[4~x\r"}, "abcx"},
        {"End ESC [ 8 ~", {"abc" + kHome + "\x1b[8~x\r"}, "abcx"},
        {"End ESC O F", {"abc" + kHome + "\x1bOFx\r"}, "abcx"},
        {"Backspace 0x7f", {"abc\x7f\r"}, "ab"},
        {"Backspace 0x08", {"abc\x08\r"}, "ab"},
        {"unknown sequences swallowed", {"a\x1b[1;5Cb\x1b[15~c\x1bOPd\x1b[Ze\r"}, "abcde"},
        {"SS3 with parameters swallowed", {"ab", "\x1bO2P", "\x1bO5C", "\x1bO1;2P", "\r"}, "ab"},
        {"Esc and a key at once: Esc, then the key",
         {"abc",
          "\x1b"
          "9",
          "d\r"},
         "9d"},
        {"Alt-x: Esc, then x", {"abc", "\x1bx", "d\r"}, "xd"},
        {"Alt-Backspace: Esc, then Backspace", {"abc", "\x1b\x7f", "d\r"}, "d"},
        {"Alt-Enter does not enter", {"yes", "\x1b\r", "\r"}, "yes"},
        {"keypad digits and Enter, application mode",
         {"\x1bOq\x1bOr\x1bOn\x1bOs\x1bOp\x1bOy\x1bOM"},
         "12.309"},
        {"keypad operators, application mode", {"\x1bOk\x1bOm\x1bOj\x1bOo\x1bOX\r"}, "+-*/="},
        {"other control bytes ignored",
         {"a\x01\x02\x1f"
          "b\r"},
         "ab"},
        {"UTF-8 refused",
         {"a\xc3\xa9"
          "b\r"},
         "ab"},
        {"the 256th character refused", {full + "bc\r"}, full},
        {"overwriting a full line", {full + kHome + "bc\r"}, "bc" + full.substr(2)},
    };
    for (const KeysCase& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(lineTool(), {.sendDelay = 120ms});
        ASSERT_TRUE(session.waitFor("> "));
        for (const std::string& keys : c.keys) {
            session.send(keys);
        }
        EXPECT_TRUE(session.waitFor(lineReport(c.line))) << session.output();
        EXPECT_EQ(disallowedSequences(session.output()), "");
    }
}

TEST_F(LineEditor, RingsTheBellForWhatItRefuses) {
    struct Case {
        const char* name;
        std::string keys;
        bool bell;
    };
    const Case cases[] = {
        {"a full line", std::string(255, 'a') + "b\r", true},
        {"a character beyond ASCII", "\xc3\xa9\r", true},
        {"a tab that does not fit", std::string(250, 'a') + "\t\r", true},
        {"Ctrl-\\",
         "ab\x1c"
         "c\r",
         true},
        {"ordinary keys", "abc" + kLeft + kDelete + "\r", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(lineTool());
        ASSERT_TRUE(session.waitFor("> "));
        session.send(c.keys);
        ASSERT_TRUE(session.waitFor("line:"));
        const std::string shown = session.output().substr(0, session.output().find("line:"));
        EXPECT_EQ(shown.find('\a') != std::string::npos, c.bell);
    }
}

// The rest of a paste that does not fit is one refusal, however the
// terminal splits it into reads.
TEST_F(LineEditor, RingsOneBellForAPasteThatDoesNotFit) {
    PtySession session(lineTool());
    ASSERT_TRUE(session.waitFor("> "));
    session.send(std::string(1000, 'p'));
    session.drain(500ms);
    session.send("\r");
    ASSERT_TRUE(session.waitFor(lineReport(std::string(255, 'p')))) << session.output();
    const std::string& shown = session.output();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\a'), 1) << testing::PrintToString(shown);
}

// A paste with refused characters spread among accepted ones rings once,
// and a refusal after a pause rings again.
TEST_F(LineEditor, RingsOneBellForAPasteWithRefusedCharactersSpreadInIt) {
    PtySession session(lineTool());
    ASSERT_TRUE(session.waitFor("> "));
    session.send(
        "ab\xc3\xa9"
        "cd\xc3\xa9\xc3\xa9"
        "e\xc3\xa9"
        "f");
    session.drain(400ms);
    session.send("\xc3\xa9\r");
    ASSERT_TRUE(session.waitFor(lineReport("abcdef"))) << session.output();
    const std::string& shown = session.output();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\a'), 2) << testing::PrintToString(shown);
}

TEST_F(LineEditor, KeepsKeysTypedAheadForTheNextLine) {
    PtySession session(lineTool());
    ASSERT_TRUE(session.waitFor("> "));
    session.send("ab\rq\r");
    EXPECT_TRUE(session.waitFor(lineReport("ab")));
    EXPECT_TRUE(session.waitFor(lineReport("q"))) << session.output();
}

TEST_F(LineEditor, KeepsKeysTypedBeforeTheFirstPrompt) {
    PtySession session(lineTool(), {.sendDelay = 0ms});
    session.send("ab\rq\r");
    EXPECT_TRUE(session.waitFor(lineReport("ab"))) << session.output();
    EXPECT_TRUE(session.waitFor(lineReport("q"))) << session.output();
}

TEST_F(LineEditor, StaysRightWhenTheLineWrapsOnANarrowTerminal) {
    // Ten columns, set on the terminal (TIOCSWINSZ) before the program starts.
    PtySession session(lineTool({"Enter >"}), {.columns = 10});
    ASSERT_TRUE(session.waitFor("Enter >"));
    // 23 characters after a 7-column prompt: three rows of ten.
    const std::string typed = "abcdefghijklmnopqrstuvw";
    session.send(typed);
    ASSERT_TRUE(session.waitFor("uvw"));
    // Home goes back up over the wrapped rows by relative steps.
    session.send(kHome);
    EXPECT_TRUE(session.waitFor("\x1b[2A")) << testing::PrintToString(session.output());
    // The rest arrives at once and is shown in one go.
    session.send("X" + std::string("\x1b[F") + "Y" + kHome + kInsert + "Z" + "\r");
    EXPECT_TRUE(session.waitFor(lineReport("ZXbcdefghijklmnopqrstuvwY"))) << session.output();
    EXPECT_EQ(disallowedSequences(session.output()), "");
}

TEST_F(LineEditor, BreakWritesTheMarkAfterTheTextAndRestoresTheTerminal) {
    PtySession session(lineTool());
    ASSERT_TRUE(session.waitFor("> "));
    session.send("abc" + kHome + kRight);
    session.send(
        "\x03"
        "def\r");
    const ExitInfo exit = session.wait();
    EXPECT_TRUE(exit.exitedWith(130)) << describe(exit);
    const std::string shown = session.output();
    // From the second column to the end of the text, then the mark.
    EXPECT_NE(shown.find("\x1b[2C*Break*"), std::string::npos) << testing::PrintToString(shown);
    EXPECT_EQ(shown.find("line:"), std::string::npos);
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    EXPECT_EQ(session.pendingInput(), 0);
}

TEST_F(LineEditor, ASignalDuringInputRestoresTheTerminalAndEndsTheProgram) {
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        PtySession session(lineTool());
        ASSERT_TRUE(session.waitFor("> "));
        session.send("ab");
        ASSERT_TRUE(session.waitFor("ab"));
        // Raw now: no echo, no line buffering.
        EXPECT_EQ(session.settings().c_lflag & static_cast<tcflag_t>(ECHO | ICANON), 0U);
        session.signal(signalNumber);
        const ExitInfo exit = session.wait();
        EXPECT_TRUE(exit.killedBy(signalNumber)) << describe(exit);
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    }
}

TEST_F(LineEditor, ASignalDuringTheKeyWaitRestoresTheTerminal) {
    PtySession session(lineTool({"--wait"}));
    ASSERT_TRUE(session.waitFor("> "));
    session.send("ab\r");
    ASSERT_TRUE(session.waitFor("wait:"));
    session.drain(100ms);
    session.signal(SIGTERM);
    const ExitInfo exit = session.wait();
    EXPECT_TRUE(exit.killedBy(SIGTERM)) << describe(exit);
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
}

TEST_F(LineEditor, TheKeyWaitDropsKeysTypedAheadAndTakesOneKeyUnechoed) {
    PtySession session(lineTool({"--wait"}));
    ASSERT_TRUE(session.waitFor("> "));
    session.send("ab\rX");  // the X is typed before the wait
    ASSERT_TRUE(session.waitFor("wait:"));
    session.drain(800ms);
    EXPECT_EQ(session.unmatchedOutput(), "");
    session.send(kLeft);  // a whole sequence is one key
    // Written after the terminal's own settings are back, which turn the
    // line end into CR CR LF.
    ASSERT_TRUE(session.waitFor("key\r")) << session.output();
    const ExitInfo exit = session.wait();
    EXPECT_TRUE(exit.exitedWith(0)) << describe(exit);
    EXPECT_EQ(session.output().find('X'), std::string::npos);
    EXPECT_EQ(session.pendingInput(), 0);
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
}

TEST_F(LineEditor, AHangUpEndsTheInputWithoutSpinning) {
    PtySession session(lineTool());
    ASSERT_TRUE(session.waitFor("> "));
    session.hangUp();
    const ExitInfo exit = session.wait();
    // The hang-up's SIGHUP ends it, with the terminal restored first.
    EXPECT_TRUE(exit.killedBy(SIGHUP)) << describe(exit);
}

// With SIGHUP ignored the hang-up shows as the end of the terminal's input:
// line input fails, and the key wait returns at once.
TEST_F(LineEditor, AHangUpWithSighupIgnoredEndsTheInputAtOnce) {
    const Command command{{"/bin/sh", "-c", R"(trap '' HUP; exec "$0" --wait)", MORVIK_LINE_TOOL},
                          withVariable(baseEnvironment(), "TERM=xterm"),
                          {}};
    {
        SCOPED_TRACE("during line input");
        PtySession session(command);
        ASSERT_TRUE(session.waitFor("> "));
        session.hangUp();
        const ExitInfo exit = session.wait(5s);
        EXPECT_TRUE(exit.exitedWith(1)) << describe(exit);
    }
    {
        SCOPED_TRACE("during the key wait");
        PtySession session(command);
        ASSERT_TRUE(session.waitFor("> "));
        session.send("ab\r");
        ASSERT_TRUE(session.waitFor("wait:"));
        session.hangUp();
        const ExitInfo exit = session.wait(5s);
        EXPECT_TRUE(exit.exitedWith(0)) << describe(exit);
    }
}

// In the terminal's own line mode: its echo on the terminal, the answer
// on standard output.
TEST_F(LineEditor, EditsOnTheTerminalWhenOnlyTheOutputIsRedirected) {
    PtySession session(lineTool(), {.pipeStdout = true});
    session.send("ab");
    ASSERT_TRUE(session.waitFor("ab"));
    session.send("\x7f");
    ASSERT_TRUE(session.waitFor("\b \b"));
    session.send("x\r");
    ASSERT_TRUE(session.waitFor("x\r\n"));
    session.send("q\r");
    // The terminal echoes the line before the program has read it.
    for (int i = 0; i < 500 && session.pipedOutput().find("line:71") == std::string::npos; ++i) {
        session.drain(10ms);
    }
    session.hangUp();
    session.wait();
    EXPECT_EQ(session.pipedOutput(), "> ax\r\nline:6178\r\n> q\r\nline:71\r\n> ");
    EXPECT_EQ(session.pipedOutput().find('\x1b'), std::string::npos);
}

TEST(Console, ShowsColourOnlyOnATerminalThatWantsIt) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
        bool colour;
    };
    const std::vector<std::string> base = baseEnvironment();
    const Case cases[] = {
        {"TERM=xterm", withVariable(base, "TERM=xterm"), true},
        {"empty NO_COLOR", withVariable(withVariable(base, "TERM=xterm"), "NO_COLOR="), true},
        {"NO_COLOR=1", withVariable(withVariable(base, "TERM=xterm"), "NO_COLOR=1"), false},
        {"TERM=dumb", withVariable(base, "TERM=dumb"), false},
        {"no TERM", base, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(lineTool({"--colour"}, c.env));
        ASSERT_TRUE(session.waitFor("> "));
        session.send("ab\r");
        ASSERT_TRUE(session.waitFor(lineReport("ab")));
        session.hangUp();
        session.wait();
        const std::string& shown = session.output();
        EXPECT_EQ(shown.find("\x1b[93m> ") == 0, c.colour) << testing::PrintToString(shown);
        // Colour sequences: ESC [ digits m.
        EXPECT_EQ(std::regex_search(shown, std::regex("\x1b\\[[0-9;]*m")), c.colour)
            << testing::PrintToString(shown);
    }
}

TEST(Console, PutsTheTerminalsColourBackAtTheEnd) {
    PtySession session(lineTool({"--colour"}));
    ASSERT_TRUE(session.waitFor("> "));
    session.send("ab\r\x03");
    const ExitInfo exit = session.wait();
    EXPECT_TRUE(exit.exitedWith(130)) << describe(exit);
    const std::string& shown = session.output();
    ASSERT_GE(shown.size(), 5U);
    EXPECT_EQ(shown.substr(shown.size() - 5), "\x1b[39m") << testing::PrintToString(shown);
}

TEST(RedirectedInput, ReadsLinesAndEchoesThemLikeTheScreen) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> lines;
        bool firstCut = false;  // the first line was cut: its echo rings the bell once
    };
    const std::string kept(255, 'k');
    const Case cases[] = {
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"no final line end", "a\nb", {"a", "b"}},
        {"NUL dropped", std::string("a\0b\n", 4), {"ab"}},
        {"a line over 255", kept + std::string(5000, 'x') + "\nz\n", {kept, "z"}, true},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PipedRun run = runPiped(lineTool({"--colour"}), PipedInput::bytes(c.input));
        std::string expected;
        for (const std::string& line : c.lines) {
            const bool cut = c.firstCut && &line == &c.lines.front();
            expected += "> " + line + (cut ? "\a" : "") + "\r\n" + lineReport(line);
        }
        expected += "> failure: Input past end of file in standard input\r\n";
        EXPECT_EQ(run.out, expected);
        EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
    }
}

TEST(RedirectedInput, ClosedOrEmptyInputIsTheEndOfInput) {
    for (const PipedInput& input : {PipedInput::closed(), PipedInput::devNull()}) {
        const PipedRun run = runPiped(lineTool(), input);
        EXPECT_EQ(run.out, "> failure: Input past end of file in standard input\r\n");
        EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
    }
}

TEST(RedirectedOutput, AFailingOutputIsIgnoredAndNeverStalls) {
    std::string input;
    for (int i = 0; i < 20000; ++i) {
        input += "line " + std::to_string(i) + "\n";
    }
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"reader gone", R"({ "$0"; echo "status $?" >&2; } | head -c 10 > /dev/null)"},
        {"disk full", R"("$0" > /dev/full; echo "status $?" >&2)"},
        {"output closed", R"("$0" >&-; echo "status $?" >&2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Command command{{"/bin/sh", "-c", c.script, MORVIK_LINE_TOOL}, baseEnvironment(), {}};
        const PipedRun run = runPiped(command, PipedInput::bytes(input));
        EXPECT_TRUE(run.exit.finished);
        // Through to the end of the input, as if the output had been taken.
        EXPECT_EQ(run.err, "status 1\n");
    }
}

}  // namespace
}  // namespace morvik::test
