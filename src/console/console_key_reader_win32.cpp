/*
 * Turns console input records into keys, one per call. next() hands out queued keys first; when
 * the queue is empty it waits on the break event and the input together, reads up to 64 records
 * and queues the keys they hold. waitForPress() shares that wait but does not look at the queue,
 * so keys already queued do not end it.
 */
#include "console/console_key_reader_win32.h"

#include <array>

#include "console/console_keys_win32.h"

namespace morvik {

namespace {

constexpr DWORD kRecordsAtOnce = 64;

}  // namespace

ConsoleKeyReader::Wait ConsoleKeyReader::waitForInput(HANDLE breakEvent) const {
    // The break event comes first, so that a break is not lost behind keys
    // typed ahead of it.
    const std::array<HANDLE, 2> handles{breakEvent, input_};
    const bool watching = breakEvent != nullptr;
    // A null break event is left out by starting at the second handle with a count of 1.
    // WAIT_OBJECT_0 then means the input, which is why watching is tested again below.
    const HANDLE* first = watching ? handles.data() : handles.data() + 1;
    const DWORD count = watching ? 2 : 1;
    const DWORD woken = ::WaitForMultipleObjects(count, first, FALSE, INFINITE);
    if (woken >= WAIT_OBJECT_0 && woken < WAIT_OBJECT_0 + count) {
        if (watching && woken == WAIT_OBJECT_0) {
            ::ResetEvent(breakEvent);
            return Wait::Break;
        }
        return Wait::Input;
    }
    return Wait::Gone;
}

Key ConsoleKeyReader::next(HANDLE breakEvent) {
    // A batch may hold nothing but key releases or mouse records, so the wait is repeated until a
    // key is queued.
    while (pending_.empty()) {
        switch (waitForInput(breakEvent)) {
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
            const INPUT_RECORD& record = records.at(i);
            if (record.EventType != KEY_EVENT) {
                continue;  // the mouse, focus, a resized window
            }
            const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
            const Key key = keyOfEvent(event);
            if (key.kind == KeyKind::Ignored) {
                continue;
            }
            // A repeat count of 3 queues three keys; a count of 0 is taken as one.
            const WORD repeats = event.wRepeatCount > 0 ? event.wRepeatCount : WORD{1};
            pending_.insert(pending_.end(), repeats, key);
        }
    }
    const Key key = pending_.front();
    pending_.pop_front();
    return key;
}

void ConsoleKeyReader::waitForPress(HANDLE breakEvent) {
    for (;;) {
        if (waitForInput(breakEvent) != Wait::Input) {
            return;
        }
        std::array<INPUT_RECORD, kRecordsAtOnce> records{};
        DWORD count = 0;
        if (!::ReadConsoleInputW(input_, records.data(), kRecordsAtOnce, &count)) {
            return;
        }
        // Records after the press in the same batch are dropped with it.
        for (DWORD i = 0; i < count; ++i) {
            const INPUT_RECORD& record = records.at(i);
            if (record.EventType == KEY_EVENT && isKeyPress(record.Event.KeyEvent)) {
                return;
            }
        }
    }
}

void ConsoleKeyReader::discard() {
    pending_.clear();
    ::FlushConsoleInputBuffer(input_);
}

}  // namespace morvik
