// The edits every line input must make alike, whatever sends the keys: the
// line editor itself, a POSIX terminal's bytes, the Windows console's key
// events. Each suite drives the same table through its own keys.
//
// Keys are written with names in angle brackets: <Left> <Right> <Home> <End>
// <Ins> <Del> <BS> <Esc> <Tab> <Enter>; any other character types itself.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvik::test {

struct EditCase {
    std::string_view keys;  // ends with <Enter>
    std::string_view line;  // the line entered
    std::size_t cursor;     // where the cursor stood before Enter
};

// Overwrite is the starting mode; Ins switches to inserting and back. Tab
// makes blanks up to the next multiple of eight, counted from the start.
inline constexpr EditCase kEditCases[] = {
    {"<Enter>", "", 0},
    {"abc<Enter>", "abc", 3},
    {"abc<Left><Left>x<Enter>", "axc", 2},
    {"abc<Home>xy<Enter>", "xyc", 2},
    {"abc<Home>xyzw<Enter>", "xyzw", 4},
    {"abc<Left><Left><Ins>x<Enter>", "axbc", 2},
    {"abc<Home><Ins>xy<Enter>", "xyabc", 2},
    {"abc<Home><Ins>x<Ins>y<Enter>", "xybc", 2},
    {"abc<Home><Ins><Ins>x<Enter>", "xbc", 1},
    // Left, Right, Home and End, also at the ends.
    {"ab<Left><Left><Left><Enter>", "ab", 0},
    {"ab<Left><Left><Left>x<Enter>", "xb", 1},
    {"ab<Right><Right><Enter>", "ab", 2},
    {"abc<Home><Right><Enter>", "abc", 1},
    {"abc<Home><Right>x<Enter>", "axc", 2},
    {"abc<Home><End><Enter>", "abc", 3},
    {"abc<Home><End>d<Enter>", "abcd", 4},
    {"abc<Left><Left><End>x<Enter>", "abcx", 4},
    // Backspace deletes left of the cursor; nothing at the start.
    {"abc<BS><Enter>", "ab", 2},
    {"abc<Left><BS><Enter>", "ac", 1},
    {"abc<Home><BS><Enter>", "abc", 0},
    {"abc<Left><Left><BS><BS>x<Enter>", "xc", 1},
    // Del deletes under the cursor; nothing at the end.
    {"abc<Home><Del><Enter>", "bc", 0},
    {"abc<Left><Del><Enter>", "ab", 2},
    {"abc<Del><Enter>", "abc", 3},
    // Esc erases the whole line, wherever the cursor is.
    {"abc<Left><Esc><Enter>", "", 0},
    {"abc<Left><Esc>z<Enter>", "z", 1},
    {"abc<Esc>xy<Enter>", "xy", 2},
    {"abcdef<Esc>x<Enter>", "x", 1},
    {"<Esc><Enter>", "", 0},
    // Tab: in overwrite mode the blanks overwrite; in insert mode they push.
    {"<Tab><Enter>", "        ", 8},
    {"a<Tab>b<Enter>", "a       b", 9},
    {"ab<Tab>c<Enter>", "ab      c", 9},
    {"abcdefgh<Tab><Enter>", "abcdefgh        ", 16},
    {"abcdefg<Tab><Enter>", "abcdefg ", 8},
    {"abcdefghij<Home><Tab><Enter>", "        ij", 8},
    {"abcdefghij<Home><Ins><Tab><Enter>", "        abcdefghij", 8},
    {"abc<Home><Ins><Tab><Enter>", "        abc", 8},
    {"abc<Home><Right><Tab><Enter>", "a       ", 8},
    {"abcdefghijk<Left><Left><Left><Left><Left><Left><Left><Left><Left><Tab><Enter>", "ab      ijk",
     8},
};

// A key of a script: a character, or a key by its name.
struct ScriptKey {
    enum class Name { Character, Left, Right, Home, End, Ins, Del, BS, Esc, Tab, Enter };
    Name name = Name::Character;
    char character = 0;
};

// The keys of a script, in order.
inline std::vector<ScriptKey> namedKeys(std::string_view script) {
    using Name = ScriptKey::Name;
    static constexpr std::pair<std::string_view, Name> kNames[] = {
        {"<Left>", Name::Left},   {"<Right>", Name::Right}, {"<Home>", Name::Home},
        {"<End>", Name::End},     {"<Ins>", Name::Ins},     {"<Del>", Name::Del},
        {"<BS>", Name::BS},       {"<Esc>", Name::Esc},     {"<Tab>", Name::Tab},
        {"<Enter>", Name::Enter},
    };
    std::vector<ScriptKey> keys;
    while (!script.empty()) {
        if (script.front() != '<') {
            keys.push_back({Name::Character, script.front()});
            script.remove_prefix(1);
            continue;
        }
        bool named = false;
        for (const auto& [name, kind] : kNames) {
            if (script.starts_with(name)) {
                keys.push_back({kind, 0});
                script.remove_prefix(name.size());
                named = true;
                break;
            }
        }
        if (!named) {
            throw std::invalid_argument("no such key in " + std::string(script));
        }
    }
    return keys;
}

}  // namespace morvik::test
