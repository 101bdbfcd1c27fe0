/*
 * Translates console records into editing keys and keeps them in a queue, where an empty entry
 * stands for a changed buffer size. keyOfEvent() decides what one key record means and queue()
 * stores the result. next() waits for entries and calls onResize_ at an empty one, while arrived()
 * takes a key that is already there and leaves an empty entry at the front for next().
 * waitForPress() reads the console past the queue, and discard() empties both.
 */
#include "console/console_keys_win32.h"

#include <array>

namespace morvik {

namespace {

constexpr wchar_t kCtrlC = 0x03;
constexpr DWORD kRecordsAtOnce = 64;

// Keys that do not count as a press on their own when waitForPress() waits; the lock and Windows
// keys are among them.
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

// AltGr is reported as Ctrl together with Alt, so a character typed with it must not pass for a
// Ctrl combination.
bool ctrlWithoutAlt(DWORD state) {
    const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    return ctrl && !alt;
}

// 0x20 to 0x7e is text, 0x80 and above is Foreign, and control codes and 0x7f are Ignored. A
// character beyond 16 bits comes as two halves: 0xd83d gives Foreign and 0xde00 gives Ignored, so
// it is refused once and not twice.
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

// Editing keys are told by key code before the character is looked at: Enter, Tab, Backspace and
// Escape also carry control characters, which keyOfCharacter() would ignore.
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
    // Ctrl-C may carry the character 0x03 or none at all; the second test finds the latter by key
    // code and Ctrl state.
    if (character == kCtrlC || (event.wVirtualKeyCode == 'C' && character == 0 &&
                                ctrlWithoutAlt(event.dwControlKeyState))) {
        return Key{KeyKind::Break};
    }
    return keyOfCharacter(character);
}

bool isKeyPress(const KEY_EVENT_RECORD& event) {
    return event.bKeyDown && !isModifierKey(event.wVirtualKeyCode);
}

ConsoleKeys::Wait ConsoleKeys::waitForInput() const {
    // The break event comes first, so that a break is not lost behind keys
    // typed ahead of it.
    const std::array<HANDLE, 2> handles{breakEvent_, input_};
    // Without a break event the wait covers the input handle alone, and index 0 then stands for
    // the input instead of the break.
    const bool watching = breakEvent_ != nullptr;
    const HANDLE* first = watching ? handles.data() : handles.data() + 1;
    const DWORD count = watching ? 2 : 1;
    const DWORD woken = ::WaitForMultipleObjects(count, first, FALSE, INFINITE);
    if (woken >= WAIT_OBJECT_0 && woken < WAIT_OBJECT_0 + count) {
        if (watching && woken == WAIT_OBJECT_0) {
            ::ResetEvent(breakEvent_);
            return Wait::Break;
        }
        return Wait::Input;
    }
    // A failed wait ends up here as well, and next() reports it as Ended.
    return Wait::Gone;
}

Key ConsoleKeys::next() {
    for (;;) {
        while (pending_.empty()) {
            switch (waitForInput()) {
                case Wait::Break:
                    return Key{KeyKind::Break};
                case Wait::Gone:
                    return Key{KeyKind::Ended};
                case Wait::Input:
                    break;
            }
            std::array<INPUT_RECORD, kRecordsAtOnce> records{};
            DWORD count = 0;
            if (!::ReadConsoleInputW(input_, records.data(), kRecordsAtOnce, &count)) {
                return Key{KeyKind::Ended};
            }
            for (DWORD i = 0; i < count; ++i) {
                queue(records.at(i));
            }
        }
        // The entry leaves the queue before onResize_ runs. A resize is no key to return, so the
        // outer loop then goes on to the next entry.
        const std::optional<Key> key = pending_.front();
        pending_.pop_front();
        if (key) {
            return *key;
        }
        if (onResize_) {
            onResize_();
        }
    }
}

std::optional<Key> ConsoleKeys::arrived() {
    if (pending_.empty()) {
        DWORD waiting = 0;
        // ReadConsoleInputW blocks while the console has no records, so their number is asked for
        // first; a failure counts as nothing waiting.
        if (!::GetNumberOfConsoleInputEvents(input_, &waiting) || waiting == 0) {
            return std::nullopt;
        }
        std::array<INPUT_RECORD, kRecordsAtOnce> records{};
        DWORD count = 0;
        if (!::ReadConsoleInputW(input_, records.data(), kRecordsAtOnce, &count)) {
            return std::nullopt;
        }
        for (DWORD i = 0; i < count; ++i) {
            queue(records.at(i));
        }
    }
    // A new buffer size is followed by next(), after the answer is shown.
    if (pending_.empty() || !pending_.front()) {
        // Also reached when the records just read held no usable key, such as a lone key release.
        return std::nullopt;
    }
    const Key key = *pending_.front();
    pending_.pop_front();
    return key;
}

void ConsoleKeys::queue(const INPUT_RECORD& record) {
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        // Followed in its turn, after the keys typed before it.
        pending_.emplace_back(std::nullopt);
        return;
    }
    if (record.EventType != KEY_EVENT) {
        return;  // the mouse, focus, a menu
    }
    const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
    const Key key = keyOfEvent(event);
    if (key.kind == KeyKind::Ignored) {
        return;
    }
    // A held key may come as one record: a repeat count of 3 queues three equal keys, and 0 is
    // taken as one.
    const WORD repeats = event.wRepeatCount > 0 ? event.wRepeatCount : WORD{1};
    pending_.insert(pending_.end(), repeats, key);
}

void ConsoleKeys::waitForPress() {
    for (;;) {
        if (waitForInput() != Wait::Input) {
            return;
        }
        std::array<INPUT_RECORD, kRecordsAtOnce> records{};
        DWORD count = 0;
        if (!::ReadConsoleInputW(input_, records.data(), kRecordsAtOnce, &count)) {
            return;
        }
        // These records bypass queue(): a buffer size change among them does not reach onResize_,
        // and whatever follows the press in the batch is dropped.
        for (DWORD i = 0; i < count; ++i) {
            const INPUT_RECORD& record = records.at(i);
            if (record.EventType == KEY_EVENT && isKeyPress(record.Event.KeyEvent)) {
                return;
            }
        }
    }
}

// Empty entries go with the keys, so a buffer size change still queued is not passed to onResize_
// afterwards.
void ConsoleKeys::discard() {
    pending_.clear();
    ::FlushConsoleInputBuffer(input_);
}

}  // namespace morvik
