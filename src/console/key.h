// A key of the keyboard as the line editor sees it, and where keys come
// from: decoded terminal bytes on a terminal, key events on a console that
// has them.
#pragma once

#include <chrono>
#include <optional>

namespace morvik {

enum class KeyKind {
    Character,  // a printable character, in Key::character
    Left,
    Right,
    Home,
    End,
    Insert,
    Delete,
    Backspace,
    Tab,
    Enter,
    Escape,
    Break,    // Ctrl-C
    Quit,     // Ctrl-\, which quits a shell's program: not taken here
    Foreign,  // a character outside 7-bit ASCII, which the answer cannot hold
    Ignored,  // another control byte or a sequence the editor does not know
    Ended,    // the input is exhausted or the terminal has gone
};

struct Key {
    KeyKind kind = KeyKind::Ignored;
    char character = 0;

    friend bool operator==(const Key&, const Key&) = default;
};

class KeySource {
  public:
    virtual ~KeySource() = default;
    // Waits as long as it takes for the next key; Ended when no more come.
    virtual Key next() = 0;
    // The next key when it has arrived already, as the keys of a paste or
    // of fast typing have, without waiting for one; nothing when none has.
    // The editor applies all the keys that have arrived before it shows the
    // answer again. A source that cannot tell gives nothing.
    virtual std::optional<Key> arrived() { return std::nullopt; }
    // The next key when it arrives within the time given; nothing when none
    // does. A source that cannot wait so gives what arrived() gives.
    virtual std::optional<Key> arrivedWithin(std::chrono::milliseconds /*limit*/) {
        return arrived();
    }
};

}  // namespace morvik
