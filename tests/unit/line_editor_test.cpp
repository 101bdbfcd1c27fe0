/*
 * Tests line editing at two levels. Scripts of named keys are turned into editor keys and applied
 * straight to a LineEditor, whose text, cursor and outcomes are compared. Then editLine runs with
 * a scripted key source and a display that logs its calls, so that the order of showing, ringing
 * and finishing is compared as one string. The key source hands out keys in bursts, and these
 * decide how often the answer is shown.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "console/line_display.h"
#include "console/line_editor.h"
#include "support/edit_cases.h"

namespace morvik {
namespace {

using Outcome = LineEditor::Outcome;

struct Typed {
    std::string text;
    std::size_t cursor = 0;
    int refused = 0;
    bool entered = false;
};

// The editor's key for a key of a script.
Key keyOf(const test::ScriptKey& key) {
    using Name = test::ScriptKey::Name;
    switch (key.name) {
        case Name::Character:
            return {KeyKind::Character, key.character};
        case Name::Left:
            return {KeyKind::Left};
        case Name::Right:
            return {KeyKind::Right};
        case Name::Home:
            return {KeyKind::Home};
        case Name::End:
            return {KeyKind::End};
        case Name::Ins:
            return {KeyKind::Insert};
        case Name::Del:
            return {KeyKind::Delete};
        case Name::BS:
            return {KeyKind::Backspace};
        case Name::Esc:
            return {KeyKind::Escape};
        case Name::Tab:
            return {KeyKind::Tab};
        case Name::Enter:
            return {KeyKind::Enter};
    }
    return {};
}

// Applies the keys of the script up to its Enter.
Typed type(LineEditor& editor, std::string_view script) {
    // The editor is not reset here, so a second call goes on from the text, cursor and insert mode
    // that the first one left; only the count of refusals starts anew.
    Typed typed;
    for (const test::ScriptKey& k : test::namedKeys(script)) {
        const Outcome outcome = editor.apply(keyOf(k));
        if (outcome == Outcome::Entered) {
            typed.entered = true;
            break;
        }
        // A refusal does not stop the script: bcd typed on a full line counts three.
        if (outcome == Outcome::Refused) {
            ++typed.refused;
        }
    }
    typed.text = editor.text();
    typed.cursor = editor.cursor();
    return typed;
}

TEST(LineEditor, EditsByEveryKey) {
    for (const test::EditCase& c : test::kEditCases) {
        LineEditor editor;
        const Typed typed = type(editor, c.keys);
        EXPECT_EQ(typed.text, c.line) << c.keys;
        EXPECT_EQ(typed.cursor, c.cursor) << c.keys;
        EXPECT_EQ(typed.refused, 0) << c.keys;
        EXPECT_TRUE(typed.entered) << c.keys;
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
    // The editor starts in overwrite mode: a b after <Home> replaces the first of the 255
    // characters. With <Ins> before it the same key would need a 256th place, so it is refused and
    // the cursor stays at 0.
    const Case cases[] = {
        {"b", full, 255, 1},
        {"bcd", full, 255, 3},
        {"<Tab>", full, 255, 1},
        // Overwriting does not lengthen the line.
        {"<Home>bc", "bc" + full.substr(2), 2, 0},
        {"<Home><Ins>b", full, 0, 1},
        // A tab that would only partly fit is refused whole.
        {"<BS><Tab>", full.substr(0, 254), 254, 1},
        {"<BS>b", full.substr(0, 254) + "b", 255, 0},
        // Overwrite tab inside the line may still fit.
        {"<Home><Tab>", std::string(8, ' ') + full.substr(8), 8, 0},
    };
    for (const Case& c : cases) {
        LineEditor editor;
        type(editor, full);
        const Typed typed = type(editor, c.script);
        EXPECT_EQ(typed.text, c.text) << c.script;
        EXPECT_EQ(typed.cursor, c.cursor) << c.script;
        EXPECT_EQ(typed.refused, c.refused) << c.script;
    }
    LineEditor editor;
    // The last 45 characters are refused and the first 255 stay.
    EXPECT_EQ(type(editor, std::string(300, 'z')).text, std::string(255, 'z'));
}

TEST(LineEditor, TellsWhatEachKeyLeadsTo) {
    struct Case {
        Key key;
        Outcome outcome;
    };
    const Case cases[] = {
        {{KeyKind::Character, 'x'}, Outcome::Edited},
        {{KeyKind::Left}, Outcome::Unchanged},  // at the start of an empty line
        {{KeyKind::Right}, Outcome::Unchanged},
        {{KeyKind::Backspace}, Outcome::Unchanged},
        {{KeyKind::Delete}, Outcome::Unchanged},
        {{KeyKind::Insert}, Outcome::Unchanged},
        {{KeyKind::Ignored}, Outcome::Unchanged},
        {{KeyKind::Foreign}, Outcome::Refused},  // bell: not typed
        {{KeyKind::Quit}, Outcome::Refused},     // Ctrl-\\ too
        {{KeyKind::Enter}, Outcome::Entered},
        {{KeyKind::Break}, Outcome::Break},
    };
    // A new editor for each key keeps one key's effect, such as the typed x or a switched insert
    // mode, out of the next case.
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
    EXPECT_EQ(editor.cursor(), 2U);
}

// Keys in bursts: the keys of one burst arrive together, as those of a
// paste do; between bursts the source has to wait. The Ended key comes
// after the last burst.
class KeyList final : public KeySource {
  public:
    explicit KeyList(std::vector<std::vector<Key>> bursts) : bursts_(std::move(bursts)) {}

    // Stands for the wait: it steps over a burst that is used up, and over empty ones, to the
    // first key of the next. With no burst left it gives Ended, on later calls too.
    Key next() override {
        while (burst_ < bursts_.size() && offset_ == bursts_[burst_].size()) {
            ++burst_;
            offset_ = 0;
        }
        return burst_ < bursts_.size() ? take() : Key{KeyKind::Ended};
    }
    // Does not step to the next burst: with the bursts a and b it gives nothing after a, and b has
    // to come from next. That gap is what tells editLine that no more keys have arrived.
    std::optional<Key> arrived() override {
        if (burst_ < bursts_.size() && offset_ < bursts_[burst_].size()) {
            return take();
        }
        return std::nullopt;
    }
    std::size_t taken = 0;  // keys handed out so far

  private:
    // Needs offset_ to be inside the current burst, which both callers check first. It moves past
    // the key but leaves burst_ alone, so the end of a burst stays visible to arrived.
    Key take() {
        ++taken;
        return bursts_[burst_][offset_++];
    }

    std::vector<std::vector<Key>> bursts_;
    std::size_t burst_ = 0;
    std::size_t offset_ = 0;
};

// Records what the editor asked the screen to do, one word per call.
class DisplayLog final : public LineDisplay {
  public:
    // The cursor is logged with the text, so a move alone shows as well: show(ab,2) and then
    // show(ab,1). Each entry ends in a blank, and the expected logs must do the same.
    void show(std::string_view text, std::size_t cursor) override {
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

// One run of editLine: the bursts fed in, and the end, text and display log expected of it. It is
// a type apart from test::EditCase, whose scripts drive a LineEditor directly.
struct EditCase {
    const char* name;
    std::vector<std::vector<Key>> bursts;
    EditedLine::End end;
    std::string text;
    std::string log;
};

// A case needs no Enter to come to an end, because KeyList gives Ended after its last burst and
// editLine returns on that too.
void check(const EditCase& c) {
    KeyList keys(c.bursts);
    DisplayLog display;
    const EditedLine line = editLine(keys, display);
    EXPECT_EQ(line.end, c.end) << c.name;
    EXPECT_EQ(line.text, c.text) << c.name;
    EXPECT_EQ(display.log, c.log) << c.name;
}

// Each key a burst of its own, as typed one at a time.
std::vector<std::vector<Key>> oneByOne(const std::vector<Key>& keys) {
    std::vector<std::vector<Key>> bursts;
    bursts.reserve(keys.size());
    for (const Key& key : keys) {
        bursts.push_back({key});
    }
    return bursts;
}

TEST(EditLine, ShowsEveryEditAndEndsAsTheLastKeySays) {
    // The z after Enter or Break must leave no trace in text or log, since the line has ended
    // before it. Only Enter brings a finish; Break and the end of the keys leave the display as
    // last shown.
    const EditCase cases[] = {
        {"Enter",
         oneByOne({letter('a'), letter('b'), {KeyKind::Left}, {KeyKind::Enter}, letter('z')}),
         EditedLine::End::Entered, "ab", "show(a,1) show(ab,2) show(ab,1) finish "},
        {"keys that change nothing are not shown",
         oneByOne({{KeyKind::Left}, {KeyKind::Insert}, {KeyKind::Ignored}, {KeyKind::Enter}}),
         EditedLine::End::Entered, "", "finish "},
        {"a refused key rings the bell",
         oneByOne({letter('a'), {KeyKind::Foreign}, {KeyKind::Enter}}), EditedLine::End::Entered,
         "a", "show(a,1) bell finish "},
        {"Break, with the text typed so far",
         oneByOne({letter('a'), {KeyKind::Break}, letter('z')}), EditedLine::End::Break, "a",
         "show(a,1) "},
        {"the keyboard gone", oneByOne({letter('a')}), EditedLine::End::InputEnded, "a",
         "show(a,1) "},
    };
    for (const EditCase& c : cases) {
        check(c);
    }
}

std::vector<Key> letters(std::string_view text) {
    std::vector<Key> keys;
    for (const char c : text) {
        keys.push_back(letter(c));
    }
    return keys;
}

std::vector<Key> operator+(std::vector<Key> keys, const std::vector<Key>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

TEST(EditLine, ShowsTheAnswerOnceAfterTheKeysThatArrivedTogether) {
    const Key kLeft{KeyKind::Left};
    const Key kEnter{KeyKind::Enter};
    // Already the longest line, so one more letter is refused. In the case with an edit between
    // refusals, Left goes back to 254, h replaces the last f, and i is refused again without a
    // second bell.
    const std::string full(255, 'f');
    // Within a burst the answer is shown at the end, and the bell rings at most once, at the first
    // refusal, after the text as it stands there. For ab, a refused key, cd, two more refused keys
    // and e this gives show(ab,2), bell, show(abcde,5). The refused key in the next burst rings
    // again, with nothing new to show.
    const EditCase cases[] = {
        {"a paste, then Enter",
         {letters("abc"), {kEnter}},
         EditedLine::End::Entered,
         "abc",
         "show(abc,3) finish "},
        {"typed, then pasted into",
         {{letter('a')}, {letter('b')}, {kLeft}, letters("xyz")},
         EditedLine::End::InputEnded,
         "axyz",
         "show(a,1) show(ab,2) show(ab,1) show(axyz,4) "},
        {"Enter among the keys that arrived",
         {letters("ab") + std::vector<Key>{kEnter} + letters("cd")},
         EditedLine::End::Entered,
         "ab",
         "show(ab,2) finish "},
        {"the bell, after the answer as it was then",
         {letters("ab") + std::vector<Key>{{KeyKind::Foreign}} + letters("c")},
         EditedLine::End::InputEnded,
         "abc",
         "show(ab,2) bell show(abc,3) "},
        {"a paste longer than the line",
         {letters(full + "gh"), {kEnter}},
         EditedLine::End::Entered,
         full,
         "show(" + full + ",255) bell finish "},
        {"refusals apart ring apart",
         {letters(full + "g"), letters("h"), {kEnter}},
         EditedLine::End::Entered,
         full,
         "show(" + full + ",255) bell bell finish "},
        {"an edit between refusals of one burst",
         {letters(full + "g") + std::vector<Key>{kLeft} + letters("hi") +
          std::vector<Key>{{KeyKind::Foreign}, kEnter}},
         EditedLine::End::Entered,
         full.substr(0, 254) + "h",
         "show(" + full + ",255) bell show(" + full.substr(0, 254) + "h,255) finish "},
        {"refused characters spread over a paste",
         {letters("ab") + std::vector<Key>{{KeyKind::Foreign}} + letters("cd") +
              std::vector<Key>{{KeyKind::Foreign}, {KeyKind::Foreign}} + letters("e"),
          {{KeyKind::Foreign}}},
         EditedLine::End::InputEnded,
         "abcde",
         "show(ab,2) bell show(abcde,5) bell "},
        {"Break among the keys that arrived",
         {letters("ab") + std::vector<Key>{{KeyKind::Break}} + letters("c")},
         EditedLine::End::Break,
         "ab",
         "show(ab,2) "},
        {"keys that change nothing",
         {{kLeft, {KeyKind::Ignored}, kEnter}},
         EditedLine::End::Entered,
         "",
         "finish "},
    };
    for (const EditCase& c : cases) {
        check(c);
    }
}

// Both lines come from one source, so the first call must stop at its Enter: a key taken beyond it
// would be lost to the second line. Hence the count of 2, for a and Enter.
TEST(EditLine, LeavesTheKeysAfterEnterForTheNextLine) {
    KeyList keys(oneByOne({letter('a'), {KeyKind::Enter}, letter('b'), {KeyKind::Enter}}));
    DisplayLog display;
    EXPECT_EQ(editLine(keys, display).text, "a");
    EXPECT_EQ(keys.taken, 2U);
    EXPECT_EQ(editLine(keys, display).text, "b");
}

}  // namespace
}  // namespace morvik
