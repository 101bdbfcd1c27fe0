// Keys from the Windows console's input events: how an event turns into a
// key of the line editor, and the run's reader of those events.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "console/key.h"

namespace morvik {

// The key an event stands for, once (the caller repeats it by the event's
// repeat count). Key releases, the shift keys on their own and the keys the
// editor does not know are Ignored.
Key keyOfEvent(const KEY_EVENT_RECORD& event);

// Whether an event is a key press that answers "Hit any key": any key that
// goes down, except Shift, Ctrl, Alt, the Windows keys and the lock keys on
// their own.
bool isKeyPress(const KEY_EVENT_RECORD& event);

// One of these serves the whole run, so that keys typed ahead are kept from
// one line to the next.
class ConsoleKeys final : public KeySource {
  public:
    explicit ConsoleKeys(HANDLE input) : input_(input) {}

    // The event that a break signalled from outside the keys (the console's
    // control handler) sets; null: only the break key itself breaks.
    void watchBreak(HANDLE breakEvent) { breakEvent_ = breakEvent; }
    // Runs when, while a key is awaited, the screen buffer got a new size;
    // empty: nothing runs.
    void watchResize(std::function<void()> onResize) { onResize_ = std::move(onResize); }
    // Waits for the next key. Break when the break key came as a key or set
    // the watched event; Ended when the console is gone.
    Key next() override;
    // A key read already, or one the console holds, without waiting.
    std::optional<Key> arrived() override;
    // Waits for one key press (not Shift, Ctrl or Alt alone), the break or
    // the end of the console. The press is not shown.
    void waitForPress();
    // Forgets the keys typed ahead, those read already and those still in
    // the console.
    void discard();

  private:
    enum class Wait { Input, Break, Gone };
    [[nodiscard]] Wait waitForInput() const;
    void queue(const INPUT_RECORD& record);

    HANDLE input_;
    HANDLE breakEvent_ = nullptr;
    std::function<void()> onResize_;
    // The keys read and not yet taken; std::nullopt where the screen buffer
    // got a new size.
    std::deque<std::optional<Key>> pending_;
};

}  // namespace morvik
