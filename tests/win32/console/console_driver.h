// The console of a test program that runs on one (under wine: on a
// terminal): keys put into its input as if typed, and a fresh screen buffer
// that the console under test writes to as its standard output.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::test {

class ConsoleDriver {
  public:
    // The screen buffer is width columns by height rows, its cursor at the
    // top left; the keyboard holds no key.
    explicit ConsoleDriver(SHORT width = 80, SHORT height = 25);
    ~ConsoleDriver();
    ConsoleDriver(const ConsoleDriver&) = delete;
    ConsoleDriver& operator=(const ConsoleDriver&) = delete;

    // False when the program has no console to drive.
    bool ready() const { return ready_; }
    HANDLE input() const { return input_; }
    HANDLE screen() const { return screen_; }

    // Each character as a key pressed and released.
    void type(std::string_view text);
    // One key event: pressed (or released) with a virtual key code, the
    // character it gives and the state of Ctrl, Alt, Shift.
    void key(WORD virtualKey, wchar_t character = 0, DWORD controls = 0, WORD repeats = 1,
             bool down = true);
    // Any other kind of input event: the mouse moved.
    void mouseMove();
    // The screen buffer gets this width (the window fitted into it), and
    // the input the event that tells of it.
    void resize(SHORT width);
    // The keys of work reach the console together, in one piece, as keys
    // typed quickly do.
    void atOnce(const std::function<void()>& work);

    // The characters of one row, without the blanks at its end.
    std::string row(SHORT y) const;
    WORD attributeAt(SHORT x, SHORT y) const;
    WORD currentAttributes() const;
    COORD cursor() const;
    DWORD inputMode() const;
    DWORD screenMode() const;
    DWORD eventsWaiting() const;

  private:
    bool ready_ = false;
    HANDLE input_ = INVALID_HANDLE_VALUE;
    HANDLE screen_ = INVALID_HANDLE_VALUE;
    HANDLE savedInput_ = nullptr;
    HANDLE savedOutput_ = nullptr;
    bool gathering_ = false;
    std::vector<INPUT_RECORD> gathered_;

    void send(const INPUT_RECORD& record);
};

// Runs work on a thread of its own; when it has not ended after the limit,
// the test program reports it and ends at once, since the console it waits
// on would never let it go.
void withDeadline(const std::function<void()>& work,
                  std::chrono::milliseconds limit = std::chrono::milliseconds{15'000});

// Polls until the condition holds; false when it did not within the limit.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds{10'000});

}  // namespace morvik::test
