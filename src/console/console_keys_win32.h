// Turns the key events of the Windows console into the keys of the line
// editor.
#pragma once

#include <windows.h>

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

}  // namespace morvik
