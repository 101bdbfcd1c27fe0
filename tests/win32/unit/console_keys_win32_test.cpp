// The layer that turns the console's key events into the editor's keys.
#include "console/console_keys_win32.h"

#include <gtest/gtest.h>

namespace morvik {
namespace {

// Builds one key event as the console would deliver it, by default a press without control keys. A
// virtual key of 0 stands for a character that arrives without a key of its own, such as pasted
// text.
KEY_EVENT_RECORD event(WORD virtualKey, wchar_t character, DWORD controls = 0, bool down = true) {
    KEY_EVENT_RECORD record{};
    record.bKeyDown = down ? TRUE : FALSE;
    record.wRepeatCount = 1;
    record.wVirtualKeyCode = virtualKey;
    record.uChar.UnicodeChar = character;
    record.dwControlKeyState = controls;
    return record;
}

// An event and the editor's key it must become; the name identifies the case when it fails.
struct KeyCase {
    const char* name;
    KEY_EVENT_RECORD event;
    Key key;
};

TEST(ConsoleKeysWin32Test, EventsGiveTheEditorsKeys) {
    using K = KeyKind;
    // Blank to tilde are characters, 0x7f is ignored, and anything beyond ASCII is Foreign. An
    // emoji arrives as two halves, 0xd83d and 0xde00; only the first gives Foreign, so it counts
    // as one key. AltGr is reported as left Ctrl with right Alt, so Ctrl alone cannot decide: '@'
    // typed that way is a character, and Ctrl-Alt-C is no break. Releases are ignored except that
    // of Alt, which carries the character composed on the keypad.
    const KeyCase cases[] = {
        {"letter", event('A', L'a'), {K::Character, 'a'}},
        {"capital with Shift", event('A', L'A', SHIFT_PRESSED), {K::Character, 'A'}},
        {"blank", event(VK_SPACE, L' '), {K::Character, ' '}},
        {"tilde, the last printable", event(0, L'~'), {K::Character, '~'}},
        {"pasted without a key code", event(0, L'q'), {K::Character, 'q'}},
        {"keypad digit", event(VK_NUMPAD4, L'4'), {K::Character, '4'}},
        {"AltGr character",
         event('Q', L'@', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED),
         {K::Character, '@'}},
        {"Left", event(VK_LEFT, 0, ENHANCED_KEY), {K::Left}},
        {"keypad Left, Num Lock off", event(VK_LEFT, 0), {K::Left}},
        {"Right", event(VK_RIGHT, 0, ENHANCED_KEY), {K::Right}},
        {"Home", event(VK_HOME, 0), {K::Home}},
        {"End", event(VK_END, 0), {K::End}},
        {"Ins", event(VK_INSERT, 0), {K::Insert}},
        {"Del", event(VK_DELETE, 0), {K::Delete}},
        {"Backspace", event(VK_BACK, L'\b'), {K::Backspace}},
        {"Tab", event(VK_TAB, L'\t'), {K::Tab}},
        {"Shift-Tab", event(VK_TAB, L'\t', SHIFT_PRESSED), {K::Tab}},
        {"Enter", event(VK_RETURN, L'\r'), {K::Enter}},
        {"keypad Enter", event(VK_RETURN, L'\r', ENHANCED_KEY), {K::Enter}},
        {"Esc", event(VK_ESCAPE, 0x1b), {K::Escape}},
        {"Ctrl-C as a character", event('C', 0x03, LEFT_CTRL_PRESSED), {K::Break}},
        {"Ctrl-C without its character", event('C', 0, RIGHT_CTRL_PRESSED), {K::Break}},
        {"Ctrl-Break", event(VK_CANCEL, 0x03, LEFT_CTRL_PRESSED), {K::Break}},
        {"Ctrl-Alt-C is no break",
         event('C', 0, LEFT_CTRL_PRESSED | LEFT_ALT_PRESSED),
         {K::Ignored}},
        {"C alone is a letter", event('C', L'c'), {K::Character, 'c'}},
        {"e acute", event('E', 0x00e9), {K::Foreign}},
        {"euro sign", event('E', 0x20ac, LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED), {K::Foreign}},
        {"first half of an emoji", event(0, 0xd83d), {K::Foreign}},
        {"second half of an emoji", event(0, 0xde00), {K::Ignored}},
        {"Delete character 127", event(0, 0x7f), {K::Ignored}},
        {"Ctrl-D", event('D', 0x04, LEFT_CTRL_PRESSED), {K::Ignored}},
        {"Shift alone", event(VK_SHIFT, 0, SHIFT_PRESSED), {K::Ignored}},
        {"F1", event(VK_F1, 0), {K::Ignored}},
        {"Up", event(VK_UP, 0), {K::Ignored}},
        {"a released", event('A', L'a', 0, false), {K::Ignored}},
        {"Enter released", event(VK_RETURN, L'\r', 0, false), {K::Ignored}},
        {"Alt released after keypad digits", event(VK_MENU, L'A', 0, false), {K::Character, 'A'}},
        {"Alt released after an accented code", event(VK_MENU, 0x00e9, 0, false), {K::Foreign}},
        {"Alt released alone", event(VK_MENU, 0, 0, false), {K::Ignored}},
    };
    // EXPECT lets the loop go on after a mismatch, so one run shows all wrong cases by name.
    for (const KeyCase& c : cases) {
        EXPECT_EQ(keyOfEvent(c.event), c.key) << c.name;
    }
}

// This is a different question from the editor's: F1 is Ignored as an editing key but does answer
// the wait. Shift, Ctrl, Alt, the Windows key and the lock keys do not, because they are pressed
// on the way to another key, and a release does not either.
TEST(ConsoleKeysWin32Test, AnyKeyButTheShiftKeysAloneAnswersTheKeyWait) {
    struct PressCase {
        const char* name;
        KEY_EVENT_RECORD event;
        // Whether the event must end the wait.
        bool press;
    };
    const PressCase cases[] = {
        {"letter", event('A', L'a'), true},
        {"Enter", event(VK_RETURN, L'\r'), true},
        {"F1", event(VK_F1, 0), true},
        {"Esc", event(VK_ESCAPE, 0x1b), true},
        {"Ctrl-C", event('C', 0x03, LEFT_CTRL_PRESSED), true},
        {"Shift", event(VK_SHIFT, 0, SHIFT_PRESSED), false},
        {"Ctrl", event(VK_CONTROL, 0, LEFT_CTRL_PRESSED), false},
        {"Alt", event(VK_MENU, 0, LEFT_ALT_PRESSED), false},
        {"Windows key", event(VK_LWIN, 0), false},
        {"Caps Lock", event(VK_CAPITAL, 0), false},
        {"Num Lock", event(VK_NUMLOCK, 0), false},
        {"a released", event('A', L'a', 0, false), false},
    };
    for (const PressCase& c : cases) {
        EXPECT_EQ(isKeyPress(c.event), c.press) << c.name;
    }
}

}  // namespace
}  // namespace morvik
