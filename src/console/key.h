// A key of the keyboard as the line editor sees it, and where keys come
// from: decoded terminal bytes on a terminal, key events on a console that
// has them.
#pragma once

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
};

}  // namespace morvik
