/*
 * Tests line editing at two levels. Short scripts of keys are applied straight to the editor, and
 * its text, cursor and count of refused keys are compared with tables; then the loop around it is
 * run with a prepared list of keys and a display that logs its calls. The second part shows how
 * outcomes become screen actions: an edit or a cursor move is shown, a refused key rings the bell,
 * a key without effect does nothing, and Enter finishes the line. Each table row starts with a
 * fresh editor or key list, so insert mode and text do not carry over.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "console/line_display.h"
#include "console/line_editor.h"

namespace morvik {
namespace {

using Outcome = LineEditor::Outcome;

// Keys written compactly: letters type themselves; "<" Left, ">" Right,
// "^" Home, "$" End, "#" Backspace, "~" Del, "!" Ins, "@" Esc, "\t" Tab.
std::vector<Key> keys(std::string_view script) {
    // The signs used for keys cannot be typed as text through this helper. Enter, Break, Foreign
    // and Ignored have no sign, so tests that need them build the keys themselves.
    std::vector<Key> result;
    for (const char c : script) {
        switch (c) {
            case '<':
                result.push_back({KeyKind::Left});
                break;
            case '>':
                result.push_back({KeyKind::Right});
                break;
            case '^':
                result.push_back({KeyKind::Home});
                break;
            case '$':
                result.push_back({KeyKind::End});
                break;
            case '#':
                result.push_back({KeyKind::Backspace});
                break;
            case '~':
                result.push_back({KeyKind::Delete});
                break;
            case '!':
                result.push_back({KeyKind::Insert});
                break;
            case '@':
                result.push_back({KeyKind::Escape});
                break;
            case '\t':
                result.push_back({KeyKind::Tab});
                break;
            default:
                result.push_back({KeyKind::Character, c});
                break;
        }
    }
    return result;
}

// State of the editor after a script, with the number of keys refused during that script alone.
struct Typed {
    std::string text;
    std::size_t cursor = 0;
    int refused = 0;
};

// Works on the caller's editor and keeps its text, cursor and mode, so a second call goes on where
// the first stopped. Refused keys are counted and the script continues.
Typed type(LineEditor& editor, std::string_view script) {
    Typed typed;
    for (const Key& k : keys(script)) {
        if (editor.apply(k) == Outcome::Refused) {
            ++typed.refused;
        }
    }
    typed.text = editor.text();
    typed.cursor = editor.cursor();
    return typed;
}

TEST(LineEditor, EditsByEveryKey) {
    struct Case {
        std::string_view script;
        std::string_view text;
        std::size_t cursor;
    };
    // To trace one row: "abc<<x" leaves the cursor at 3, moves it to 1, and x replaces b, giving
    // "axc" with the cursor at 2. In the last row eleven letters and nine Lefts put the cursor at
    // 2; Tab then writes six blanks over c to h, up to column 8, and "ijk" stays.
    const Case cases[] = {
        {"", "", 0},
        {"abc", "abc", 3},
        // Overwrite is the starting mode.
        {"abc<<x", "axc", 2},
        {"abc^xy", "xyc", 2},
        {"abc^xyzw", "xyzw", 4},
        // Ins switches to inserting, and back.
        {"abc<<!x", "axbc", 2},
        {"abc^!xy", "xyabc", 2},
        {"abc^!x!y", "xybc", 2},
        // Left, Right, Home and End, also at the ends.
        {"ab<<<", "ab", 0},
        {"ab>>", "ab", 2},
        {"abc^>", "abc", 1},
        {"abc^$", "abc", 3},
        {"abc<<$x", "abcx", 4},
        // Backspace deletes left of the cursor; nothing at the start.
        {"abc#", "ab", 2},
        {"abc<#", "ac", 1},
        {"abc^#", "abc", 0},
        {"abc<<##x", "xc", 1},
        // Del deletes under the cursor; nothing at the end.
        {"abc^~", "bc", 0},
        {"abc<~", "ab", 2},
        {"abc~", "abc", 3},
        // Esc erases the whole line, wherever the cursor is.
        {"abc<@", "", 0},
        {"abc@xy", "xy", 2},
        {"@", "", 0},
        // Tab: blanks up to the next multiple of eight, from the start.
        {"\t", "        ", 8},
        {"ab\tc", "ab      c", 9},
        {"abcdefgh\t", "abcdefgh        ", 16},
        {"abcdefg\t", "abcdefg ", 8},
        // In overwrite mode the blanks overwrite; in insert mode they push.
        {"abcdefghij^\t", "        ij", 8},
        {"abcdefghij^!\t", "        abcdefghij", 8},
        {"abc^>\t", "a       ", 8},
        {"abcdefghijk<<<<<<<<<\t", "ab      ijk", 8},
    };
    for (const Case& c : cases) {
        LineEditor editor;
        const Typed typed = type(editor, c.script);
        EXPECT_EQ(typed.text, c.text) << testing::PrintToString(std::string(c.script));
        EXPECT_EQ(typed.cursor, c.cursor) << testing::PrintToString(std::string(c.script));
        EXPECT_EQ(typed.refused, 0) << testing::PrintToString(std::string(c.script));
    }
}

TEST(LineEditor, RefusesWhatWouldMakeTheLineLongerThan255) {
    const std::string full(255, 'a');
    struct Case {
        std::string script;  // typed after 255 'a'
        std::string text;
        std::size_t cursor;
        int refused;
    };
    // The limit applies to the resulting length, not to the cursor. After "#" the line has 254
    // characters and Tab would need two blanks to reach 256, one too many, so neither is written.
    // After Home a Tab overwrites eight characters and the length stays 255; in insert mode even
    // one letter is refused there.
    const Case cases[] = {
        {"b", full, 255, 1},
        {"bcd", full, 255, 3},
        {"\t", full, 255, 1},
        // Overwriting does not lengthen the line.
        {"^bc", "bc" + full.substr(2), 2, 0},
        {"^!b", full, 0, 1},
        // A tab that would only partly fit is refused whole.
        {"#\t", full.substr(0, 254), 254, 1},
        {"#b", full.substr(0, 254) + "b", 255, 0},
        // Overwrite tab inside the line may still fit.
        {"^\t", std::string(8, ' ') + full.substr(8), 8, 0},
    };
    for (const Case& c : cases) {
        LineEditor editor;
        // Filled by a separate call, so that the refused count below covers only the keys of the
        // row.
        type(editor, full);
        const Typed typed = type(editor, c.script);
        EXPECT_EQ(typed.text, c.text) << c.script;
        EXPECT_EQ(typed.cursor, c.cursor) << c.script;
        EXPECT_EQ(typed.refused, c.refused) << c.script;
    }
    LineEditor editor;
    // The last 45 of the 300 letters are refused one by one; the first 255 stay as they were.
    EXPECT_EQ(type(editor, std::string(300, 'z')).text, std::string(255, 'z'));
}

TEST(LineEditor, TellsWhatEachKeyLeadsTo) {
    struct Case {
        Key key;
        Outcome outcome;
    };
    // Left, Right, Backspace and Delete are Unchanged here because the line is empty; with text
    // around the cursor they can edit or move. Ins changes the mode and still counts as Unchanged,
    // as there is nothing new to show.
    const Case cases[] = {
        {{KeyKind::Character, 'x'}, Outcome::Edited},
        {{KeyKind::Left}, Outcome::Unchanged},  // at the start of an empty line
        {{KeyKind::Right}, Outcome::Unchanged},
        {{KeyKind::Backspace}, Outcome::Unchanged},
        {{KeyKind::Delete}, Outcome::Unchanged},
        {{KeyKind::Insert}, Outcome::Unchanged},
        {{KeyKind::Ignored}, Outcome::Unchanged},
        {{KeyKind::Foreign}, Outcome::Refused},  // bell: not typed
        {{KeyKind::Enter}, Outcome::Entered},
        {{KeyKind::Break}, Outcome::Break},
    };
    for (const Case& c : cases) {
        LineEditor editor;
        EXPECT_EQ(editor.apply(c.key), c.outcome) << static_cast<int>(c.key.kind);
        EXPECT_EQ(editor.text(), c.key.kind == KeyKind::Character ? "x" : "");
    }
}

TEST(LineEditor, ForeignCharactersAreNeverTyped) {
    LineEditor editor;
    type(editor, "ab");
    EXPECT_EQ(editor.apply({KeyKind::Foreign}), Outcome::Refused);
    EXPECT_EQ(editor.text(), "ab");
    // Neither overwriting nor moving on: the cursor stays behind the b.
    EXPECT_EQ(editor.cursor(), 2U);
}

class KeyList final : public KeySource {
  public:
    explicit KeyList(std::vector<Key> keys) : keys_(std::move(keys)) {}
    // Once the list is used up it answers Ended on every call, so a loop that reads past the last
    // key comes to an end instead of waiting.
    Key next() override { return taken < keys_.size() ? keys_[taken++] : Key{KeyKind::Ended}; }
    std::size_t taken = 0;  // keys handed out so far

  private:
    std::vector<Key> keys_;
};

// Records what the editor asked the screen to do, one word per call.
class DisplayLog final : public LineDisplay {
  public:
    void show(std::string_view text, std::size_t cursor) override {
        // Every entry ends in a blank, and so do the expected logs.
        log += "show(" + std::string(text) + "," + std::to_string(cursor) + ") ";
    }
    void bell() override { log += "bell "; }
    void finish() override { log += "finish "; }
    void markEnd(std::string_view mark) override { log += "mark(" + std::string(mark) + ") "; }
    std::string log;
};

constexpr Key letter(char c) {
    return Key{KeyKind::Character, c};
}

TEST(EditLine, ShowsEveryEditAndEndsAsTheLastKeySays) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        EditedLine::End end;
        std::string text;
        std::string log;
    };
    // Finish appears only after Enter; Break and the end of input leave the line unfinished on the
    // screen but still return its text. The z after Enter or Break must not show up in text or
    // log. Left on "ab" is logged as show(ab,1) because a cursor move needs redrawing too.
    const Case cases[] = {
        {"Enter",
         {letter('a'), letter('b'), {KeyKind::Left}, {KeyKind::Enter}, letter('z')},
         EditedLine::End::Entered,
         "ab",
         "show(a,1) show(ab,2) show(ab,1) finish "},
        {"keys that change nothing are not shown",
         {{KeyKind::Left}, {KeyKind::Insert}, {KeyKind::Ignored}, {KeyKind::Enter}},
         EditedLine::End::Entered,
         "",
         "finish "},
        {"a refused key rings the bell",
         {letter('a'), {KeyKind::Foreign}, {KeyKind::Enter}},
         EditedLine::End::Entered,
         "a",
         "show(a,1) bell finish "},
        {"Break, with the text typed so far",
         {letter('a'), {KeyKind::Break}, letter('z')},
         EditedLine::End::Break,
         "a",
         "show(a,1) "},
        {"the keyboard gone", {letter('a')}, EditedLine::End::InputEnded, "a", "show(a,1) "},
    };
    for (const Case& c : cases) {
        // Hides the keys() function above for the rest of the loop body.
        KeyList keys(c.keys);
        DisplayLog display;
        const EditedLine line = editLine(keys, display);
        EXPECT_EQ(line.end, c.end) << c.name;
        EXPECT_EQ(line.text, c.text) << c.name;
        EXPECT_EQ(display.log, c.log) << c.name;
    }
}

TEST(EditLine, LeavesTheKeysAfterEnterForTheNextLine) {
    KeyList keys({letter('a'), {KeyKind::Enter}, letter('b'), {KeyKind::Enter}});
    DisplayLog display;
    EXPECT_EQ(editLine(keys, display).text, "a");
    // Two keys taken, the a and the Enter: reading ahead would lose the b typed for the next line.
    EXPECT_EQ(keys.taken, 2U);
    EXPECT_EQ(editLine(keys, display).text, "b");
}

}  // namespace
}  // namespace morvik
