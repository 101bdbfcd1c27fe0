// Random typing for the line displays' tests: printable characters and the
// editing keys, without Tab (its blanks would be cut off at the end of a row
// by the screen model).
#pragma once

#include <cstddef>
#include <random>

#include "console/key.h"
#include "console/line_display.h"
#include "console/line_editor.h"

namespace morvik::test {

inline Key randomKeyWithoutTab(std::mt19937& random) {
    static const KeyKind kEditing[] = {KeyKind::Left,   KeyKind::Right,     KeyKind::Home,
                                       KeyKind::End,    KeyKind::Backspace, KeyKind::Delete,
                                       KeyKind::Insert, KeyKind::Escape};
    const int pick = std::uniform_int_distribution<int>(0, 99)(random);
    if (pick < 60) {
        return Key{KeyKind::Character,
                   static_cast<char>(std::uniform_int_distribution<int>('a', 'z')(random))};
    }
    // Esc seldom, so that answers grow long enough to wrap.
    const std::size_t last = pick < 98 ? 6 : 7;
    return Key{kEditing[std::uniform_int_distribution<std::size_t>(0, last)(random)]};
}

// Types `count` random keys, the display following each edit.
inline void typeRandomKeys(LineEditor& editor, LineDisplay& display, std::mt19937& random,
                           int count) {
    for (int i = 0; i < count; ++i) {
        if (editor.apply(randomKeyWithoutTab(random)) == LineEditor::Outcome::Edited) {
            display.show(editor.text(), editor.cursor());
        }
    }
}

}  // namespace morvik::test
