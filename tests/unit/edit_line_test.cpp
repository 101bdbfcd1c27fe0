/*
 * Runs the editing loop on a fixed list of keys and a display that writes down its calls, then
 * compares how the line ended, its text and the log. Keys are handed out one at a time and the
 * list remembers how many went, which lets the last test prove that nothing is read beyond Enter.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "console/edit_line.h"
#include "console/key_source.h"
#include "console/line_display.h"

namespace morvik {
namespace {

class KeyList final : public KeySource {
  public:
    explicit KeyList(std::vector<Key> keys) : keys_(std::move(keys)) {}
    // Answers Ended for good after the last key, which is how a lost keyboard is played.
    Key next() override { return taken < keys_.size() ? keys_[taken++] : Key{KeyKind::Ended}; }
    std::size_t taken = 0;  // keys handed out so far

  private:
    std::vector<Key> keys_;
};

// Records what the editor asked the screen to do, one word per call.
class DisplayLog final : public LineDisplay {
  public:
    void show(std::string_view text, std::size_t cursor) override {
        log += "show(" + std::string(text) + "," + std::to_string(cursor) + ") ";
    }
    void bell() override { log += "bell "; }
    void finish() override { log += "finish "; }
    void markEnd(std::string_view mark) override { log += "mark(" + std::string(mark) + ") "; }
    std::string log;
};

constexpr Key typed(char c) {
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
    // The log shows the order of calls as well as their contents: the bell rings without a new
    // show, and finish comes last. Only Enter leads to finish. The last row has no closing key, so
    // the source itself ends the line and the typed a is still returned.
    const Case cases[] = {
        {"Enter",
         {typed('a'), typed('b'), {KeyKind::Left}, {KeyKind::Enter}, typed('z')},
         EditedLine::End::Entered,
         "ab",
         "show(a,1) show(ab,2) show(ab,1) finish "},
        {"keys that change nothing are not shown",
         {{KeyKind::Left}, {KeyKind::Insert}, {KeyKind::Ignored}, {KeyKind::Enter}},
         EditedLine::End::Entered,
         "",
         "finish "},
        {"a refused key rings the bell",
         {typed('a'), {KeyKind::Foreign}, {KeyKind::Enter}},
         EditedLine::End::Entered,
         "a",
         "show(a,1) bell finish "},
        {"Break, with the text typed so far",
         {typed('a'), {KeyKind::Break}, typed('z')},
         EditedLine::End::Break,
         "a",
         "show(a,1) "},
        {"the keyboard gone", {typed('a')}, EditedLine::End::InputEnded, "a", "show(a,1) "},
    };
    for (const Case& c : cases) {
        KeyList keys(c.keys);
        DisplayLog display;
        const EditedLine line = editLine(keys, display);
        EXPECT_EQ(line.end, c.end) << c.name;
        EXPECT_EQ(line.text, c.text) << c.name;
        EXPECT_EQ(display.log, c.log) << c.name;
    }
}

TEST(EditLine, LeavesTheKeysAfterEnterForTheNextLine) {
    // One source serves both calls; after the first, two of its four keys are used, and the second
    // call starts with an empty line and reads "b".
    KeyList keys({typed('a'), {KeyKind::Enter}, typed('b'), {KeyKind::Enter}});
    DisplayLog display;
    EXPECT_EQ(editLine(keys, display).text, "a");
    EXPECT_EQ(keys.taken, 2U);
    EXPECT_EQ(editLine(keys, display).text, "b");
}

}  // namespace
}  // namespace morvik
