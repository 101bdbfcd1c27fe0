#include "console/console_keys_win32.h"

namespace morvik {

namespace {

constexpr wchar_t kCtrlC = 0x03;

bool isModifierKey(WORD virtualKey) {
    switch (virtualKey) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_LSHIFT:
        case VK_RSHIFT:
        case VK_LCONTROL:
        case VK_RCONTROL:
        case VK_LMENU:
        case VK_RMENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
            return true;
        default:
            return false;
    }
}

// The editing keys, told by their virtual key codes; the keypad's keys with
// Num Lock off have the same codes.
KeyKind editingKey(WORD virtualKey) {
    switch (virtualKey) {
        case VK_LEFT:
            return KeyKind::Left;
        case VK_RIGHT:
            return KeyKind::Right;
        case VK_HOME:
            return KeyKind::Home;
        case VK_END:
            return KeyKind::End;
        case VK_INSERT:
            return KeyKind::Insert;
        case VK_DELETE:
            return KeyKind::Delete;
        case VK_BACK:
            return KeyKind::Backspace;
        case VK_TAB:
            return KeyKind::Tab;
        case VK_RETURN:
            return KeyKind::Enter;
        case VK_ESCAPE:
            return KeyKind::Escape;
        case VK_CANCEL:  // Ctrl-Break
            return KeyKind::Break;
        default:
            return KeyKind::Ignored;
    }
}

bool ctrlWithoutAlt(DWORD state) {
    const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    return ctrl && !alt;
}

Key keyOfCharacter(wchar_t character) {
    if (character >= 0x20 && character < 0x7f) {
        return Key{KeyKind::Character, static_cast<char>(character)};
    }
    if (character >= 0xdc00 && character <= 0xdfff) {
        // The second half of a character beyond 16 bits: its first half
        // has already been refused.
        return Key{KeyKind::Ignored};
    }
    if (character >= 0x80) {
        // The answer holds one byte per character, as on the other
        // consoles: a character outside 7-bit ASCII is refused.
        return Key{KeyKind::Foreign};
    }
    return Key{KeyKind::Ignored};
}

}  // namespace

Key keyOfEvent(const KEY_EVENT_RECORD& event) {
    const wchar_t character = event.uChar.UnicodeChar;
    if (!event.bKeyDown) {
        // A character typed as Alt and keypad digits arrives when Alt is
        // released.
        if (event.wVirtualKeyCode == VK_MENU && character != 0) {
            return keyOfCharacter(character);
        }
        return Key{KeyKind::Ignored};
    }
    const KeyKind editing = editingKey(event.wVirtualKeyCode);
    if (editing != KeyKind::Ignored) {
        return Key{editing};
    }
    if (character == kCtrlC || (event.wVirtualKeyCode == 'C' && character == 0 &&
                                ctrlWithoutAlt(event.dwControlKeyState))) {
        return Key{KeyKind::Break};
    }
    return keyOfCharacter(character);
}

bool isKeyPress(const KEY_EVENT_RECORD& event) {
    return event.bKeyDown && !isModifierKey(event.wVirtualKeyCode);
}

}  // namespace morvik
