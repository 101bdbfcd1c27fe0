// The console that both platforms share, over a scripted terminal: what
// reaches standard output, what the terminal is asked to show, colour and
// the key wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"
#include "console/terminal_console.h"
#include "failure/failure.h"
#include "support/byte_script.h"

namespace morvik {
namespace {

// What the console asked of the terminal.
struct TerminalLog {
    std::string output;             // standard output, colour changes as "{15}", "{own}"
    std::string screen;             // what the terminal showed of typed lines
    std::vector<std::string> rows;  // the text before each typed line
    // Gets one entry for each readLine call, at the same index as in rows. A call that finds no
    // scripted line left still adds its entry.
    std::vector<std::size_t> startColumns;
    int keyWaits = 0;
    std::vector<std::string> keyWaitRows;  // the text before each key wait
};

// A Terminal that plays typed lines and redirected input from a script and writes what the console
// asks of it into a TerminalLog. The console takes ownership of the terminal, so a test sees the
// results only through the log, which it keeps itself.
class ScriptedTerminal final : public Terminal {
  public:
    // The defaults describe a colour terminal on both streams, so a test names just what differs.
    // Designated initializers must follow the order of these members, so moving one breaks the
    // calls below.
    struct Setup {
        bool inputIsTerminal = true;
        bool outputIsTerminal = true;
        bool outputIsJournal = false;
        // A view only: the characters must outlive the terminal, which holds for the string
        // literals used here. nullopt means that no terminal type is known.
        std::optional<std::string_view> type = "xterm";
        std::vector<EditedLine> typed{};   // the lines typed, in order
        std::vector<std::string> input{};  // redirected input, in bursts
    };

    // typed_ and input_ are built from the member setup_, not from the parameter, which has been
    // moved from by then. This relies on setup_ being declared before both of them.
    ScriptedTerminal(TerminalLog& log, Setup setup)
        : log_(log),
          setup_(std::move(setup)),
          typed_(setup_.typed.begin(), setup_.typed.end()),
          input_(setup_.input) {}

    [[nodiscard]] bool inputIsTerminal() const override { return setup_.inputIsTerminal; }
    [[nodiscard]] bool outputIsTerminal() const override { return setup_.outputIsTerminal; }
    [[nodiscard]] bool outputIsJournal() const override { return setup_.outputIsJournal; }
    [[nodiscard]] std::optional<std::string_view> type() const override { return setup_.type; }
    void write(std::string_view bytes) override { log_.output += bytes; }
    void flush() override {}
    void setForeground(Colour colour) override {
        // The number is the value of the enumerator, so BrightWhite appears as "{15}" and Red as
        // "{4}" between the texts they colour.
        log_.output += "{" + std::to_string(static_cast<int>(colour)) + "}";
    }
    void restoreForeground() override { log_.output += "{own}"; }
    ByteSource& input() override { return input_; }
    // Logs the request before looking for a scripted line, so a test can check row text and column
    // even for a read that ends in Break or in the end of input. An exhausted script reports
    // InputEnded rather than blocking.
    EditedLine readLine(std::string_view rowText, std::size_t startColumn,
                        std::string_view breakMark) override {
        log_.rows.emplace_back(rowText);
        log_.startColumns.push_back(startColumn);
        if (typed_.empty()) {
            return {EditedLine::End::InputEnded, {}};
        }
        EditedLine line = std::move(typed_.front());
        typed_.pop_front();
        log_.screen += line.text;
        // Enter moves the screen to a new line, while Break shows exactly the mark that the
        // console passed in. Any line end after the mark on the screen therefore comes from the
        // console's argument, not from this class.
        log_.screen += line.end == EditedLine::End::Break ? std::string(breakMark) : "\r\n";
        return line;
    }
    // Returns at once and ignores the pause, so a test of the key wait takes no time and needs no
    // key.
    void waitForKey(std::chrono::milliseconds /*pause*/, std::string_view rowText) override {
        ++log_.keyWaits;
        log_.keyWaitRows.emplace_back(rowText);
    }

  private:
    // Must outlive the console: destroying the console can still write "{own}" here. The tests
    // therefore declare the log before the console.
    TerminalLog& log_;
    Setup setup_;
    // The lines not yet typed. readLine takes them from the front, so a line that is left over was
    // never asked for.
    std::deque<EditedLine> typed_;
    test::ByteScript input_;
};

// noColor is the NO_COLOR value given to the console, with nullopt for none. The braced return
// builds the console in place from these two arguments.
TerminalConsole consoleOn(TerminalLog& log, ScriptedTerminal::Setup setup,
                          std::optional<std::string_view> noColor = std::nullopt) {
    return {std::make_unique<ScriptedTerminal>(log, std::move(setup)), noColor};
}

EditedLine entered(std::string text) {
    return {EditedLine::End::Entered, std::move(text)};
}

EditedLine broken(std::string text) {
    return {EditedLine::End::Break, std::move(text)};
}

// The second answer, "cd", is ended by the end of the data and not by a line end, yet it counts as
// an answer and is echoed with CR LF. The third read throws, but its prompt "? " has been written
// by then. The screen stays empty because redirected answers never go through the terminal's
// readLine.
TEST(TerminalConsole, EchoesRedirectedAnswersIntoStandardOutput) {
    for (const bool outputIsTerminal : {true, false}) {
        SCOPED_TRACE(outputIsTerminal ? "output on the terminal" : "output redirected");
        TerminalLog log;
        auto console = consoleOn(log, {.inputIsTerminal = false,
                                       .outputIsTerminal = outputIsTerminal,
                                       .input = {"ab\r\ncd"}});
        EXPECT_EQ(console.readLine("> "), "ab");
        EXPECT_EQ(console.readLine(""), "cd");
        EXPECT_THROW(console.readLine("? "), Failure);
        EXPECT_EQ(log.output, "> ab\r\ncd\r\n? ");
        EXPECT_EQ(log.screen, "");
    }
}

// Covers both ways a bell can arrive: the call to bell() and the "\a" characters inside a text.
// Outside the journal all three come through, one from the call and two from "\a\a> "; in the
// journal the same calls leave just the visible text.
TEST(TerminalConsole, LeavesTheBellOutOfTheJournalOnly) {
    for (const bool journal : {false, true}) {
        SCOPED_TRACE(journal ? "output is the journal" : "output redirected");
        TerminalLog log;
        auto console = consoleOn(log, {.inputIsTerminal = false,
                                       .outputIsTerminal = false,
                                       .outputIsJournal = journal,
                                       .input = {"y\r\n"}});
        console.bell();
        console.writeLine("Configuration file not found.");
        console.writeText("\a\a> ");
        EXPECT_EQ(console.readLine(""), "y");
        EXPECT_EQ(log.output, journal ? "Configuration file not found.\r\n> y\r\n"
                                      : "\aConfiguration file not found.\r\n\a\a> y\r\n");
    }
}

// What is typed appears on the terminal, so a redirected output would lack the answers unless the
// console copied them. An empty answer still adds its CR LF there, which keeps the next prompt on
// a line of its own.
TEST(TerminalConsole, CopiesATypedAnswerIntoRedirectedOutputOnly) {
    struct Case {
        const char* name;
        bool outputIsTerminal;
        std::string output;
    };
    const Case cases[] = {
        // The terminal showed the answer and its line end on standard output.
        {"output on the terminal", true, "> >> "},
        {"output redirected", false, "> abc\r\n>> \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalLog log;
        auto console = consoleOn(
            log, {.outputIsTerminal = c.outputIsTerminal, .typed = {entered("abc"), entered("")}});
        EXPECT_EQ(console.readLine("> "), "abc");
        EXPECT_EQ(console.readLine(">> "), "");
        EXPECT_EQ(log.output, c.output);
        EXPECT_EQ(log.screen, "abc\r\n\r\n");
    }
}

// Neither "12345" nor the prompts reach the screen here, so they must not count towards the
// column: it is 0 for both lines, where counting them would give 7 for the first.
TEST(TerminalConsole, ShowsTypedAnswersFromTheLineStartWhenOutputIsRedirected) {
    TerminalLog log;
    auto console =
        consoleOn(log, {.outputIsTerminal = false, .typed = {entered("abc"), entered("d")}});
    console.writeText("12345");
    console.readLine("> ");
    console.readLine("> ");
    // The prompts went into the file; the terminal's cursor stands at the
    // start of a line.
    EXPECT_EQ(log.startColumns, (std::vector<std::size_t>{0, 0}));
    EXPECT_EQ(log.rows, (std::vector<std::string>{"", ""}));
}

// The "x" fills column 0, the tab moves on to column 8, "y" brings it to 9 and "> " to 11. Had
// Enter not reset the column, the second line would start further right than the 6 that "1234> "
// takes.
TEST(TerminalConsole, FollowsTheColumnOfTheScreenLineAcrossTypedLines) {
    TerminalLog log;
    auto console = consoleOn(log, {.typed = {entered("abc"), broken("de")}});
    console.writeText("x\ty");
    console.readLine("> ");
    console.writeText("1234");
    EXPECT_THROW(console.readLine("> "), BreakKey);
    // After the line end of Enter the next line starts at column 0.
    EXPECT_EQ(log.startColumns, (std::vector<std::size_t>{11, 6}));
    EXPECT_EQ(log.rows, (std::vector<std::string>{"x\ty> ", "1234> "}));
}

// With redirected output the mark goes to both places, and the console hands the terminal a mark
// that includes CR LF, since nothing written to the file can end the line on the screen. With
// output on the terminal the mark is passed without a line end.
TEST(TerminalConsole, PutsTheBreakMarkRightAfterTheTypedText) {
    struct Case {
        const char* name;
        bool outputIsTerminal;
        std::string output;
        std::string screen;
    };
    const Case cases[] = {
        // The end of the run ends the line on standard output.
        {"output on the terminal", true, "> ", "abc*Break*"},
        {"output redirected", false, "> abc*Break*", "abc*Break*\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalLog log;
        auto console = consoleOn(log, {.outputIsTerminal = c.outputIsTerminal,
                                       .typed = {broken("abc"), entered("never read")}});
        EXPECT_THROW(console.readLine("> "), BreakKey);
        EXPECT_EQ(log.output, c.output);
        EXPECT_EQ(log.screen, c.screen);
    }
}

// An empty setup has no typed lines, so the first read gets InputEnded. The console must turn that
// into a Failure and not into an empty answer.
TEST(TerminalConsole, FailsWhenTheTerminalsInputEnds) {
    TerminalLog log;
    auto console = consoleOn(log, {});
    try {
        console.readLine("> ");
        // Without this a readLine that returned normally would skip the catch block and let the
        // test pass.
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, "Input past end of file");
    }
}

// In the first case the repeated BrightWhite writes nothing, Red writes "{4}", and the end of the
// console adds "{own}". In the other cases no colour is ever set, so there is none to put back and
// "{own}" must be absent too.
TEST(TerminalConsole, SetsColourOnlyWhereItIsShownAndPutsTheTerminalsOwnBack) {
    struct Case {
        const char* name;
        bool outputIsTerminal;
        std::optional<std::string_view> type;
        std::optional<std::string_view> noColor;
        std::string output;
    };
    const Case cases[] = {
        {"a colour terminal", true, "xterm", std::nullopt, "{15}a{4}b{own}"},
        {"NO_COLOR", true, "xterm", "1", "ab"},
        {"a dumb terminal", true, "dumb", std::nullopt, "ab"},
        {"no terminal type", true, std::nullopt, std::nullopt, "ab"},
        {"redirected output", false, "xterm", std::nullopt, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalLog log;
        {
            // The inner block ends the console's life before the log is compared, because "{own}"
            // is written only when the console is destroyed.
            auto console =
                consoleOn(log, {.outputIsTerminal = c.outputIsTerminal, .type = c.type}, c.noColor);
            console.setColour(Colour::BrightWhite);
            console.setColour(Colour::BrightWhite);  // no change: nothing written
            console.writeText("a");
            console.setColour(Colour::Red);
            console.writeText("b");
        }
        EXPECT_EQ(log.output, c.output);
    }
}

// The console is created and destroyed within the braces, so an unconditional restore in its
// destructor would show up as "{own}".
TEST(TerminalConsole, LeavesTheTerminalsColourAloneWhenItNeverSetOne) {
    TerminalLog log;
    { auto console = consoleOn(log, {}); }
    EXPECT_EQ(log.output, "");
}

// Runs all four combinations of the two streams; only true with true may wait. In the other three
// waitForKey must return without asking the terminal at all.
TEST(TerminalConsole, WaitsForAKeyOnlyWhenBothStreamsAreTheTerminal) {
    for (const bool input : {true, false}) {
        for (const bool output : {true, false}) {
            SCOPED_TRACE(testing::Message() << "input " << input << ", output " << output);
            TerminalLog log;
            auto console = consoleOn(log, {.inputIsTerminal = input, .outputIsTerminal = output});
            EXPECT_EQ(console.isInteractive(), input && output);
            console.writeLine("Failed in here");
            console.writeText("Hit a key");
            console.waitForKey();
            EXPECT_EQ(log.keyWaits, input && output ? 1 : 0);
            // The row text is the unfinished line alone: writeLine ended the line of "Failed in
            // here", so just "Hit a key" is left to redraw.
            if (input && output) {
                // What to draw again should the wait be stopped and continued.
                EXPECT_EQ(log.keyWaitRows, std::vector<std::string>{"Hit a key"});
            }
        }
    }
}

}  // namespace
}  // namespace morvik
