#include "files/file_being_written_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include "signals/ending_signals_posix.h"

namespace morvik {

namespace {

// A recorded file: the name is complete before `recorded` is set and stays
// untouched until it is cleared. `taken` belongs to the program, not the
// handler.
struct Slot {
    std::array<char, 256> name;
    volatile std::sig_atomic_t recorded;
    bool taken;
};

std::array<Slot, 4> slots{};

// The restorer of the ending signals: every file recorded goes.
void removeRecordedFiles() noexcept {
    const int savedErrno = errno;
    for (Slot& slot : slots) {
        if (slot.recorded != 0) {
            slot.recorded = 0;
            ::unlink(slot.name.data());
        }
    }
    errno = savedErrno;
}

}  // namespace

FileBeingWritten::FileBeingWritten() : restorer_(removeRecordedFiles) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!slots.at(i).taken) {
            slots.at(i).taken = true;
            slot_ = static_cast<int>(i);
            break;
        }
    }
}

FileBeingWritten::~FileBeingWritten() {
    forget();
    if (slot_ >= 0) {
        slots.at(static_cast<std::size_t>(slot_)).taken = false;
    }
}

int FileBeingWritten::create(const std::string& path, mode_t mode) {
    const EndingSignalsBlocked blocked;
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    // A name too long to keep whole is not kept: a cut name could be
    // another file's.
    if (fd >= 0 && slot_ >= 0 && path.size() < slots.at(0).name.size()) {
        Slot& slot = slots.at(static_cast<std::size_t>(slot_));
        path.copy(slot.name.data(), path.size());
        slot.name.at(path.size()) = '\0';
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot.recorded = 1;
    }
    return fd;
}

void FileBeingWritten::forget() noexcept {
    if (slot_ >= 0) {
        slots.at(static_cast<std::size_t>(slot_)).recorded = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
}

}  // namespace morvik
