// Inside the Windows harness: handles, pipes, starting a child with its
// standard handles and waiting for it, for the runs of child_win32.cpp and
// stream_run_win32.cpp.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

#include "support/child.h"

namespace morvik::test::detail {

// Closes a handle once, however the run ends.
class OwnedHandle {
  public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() { reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }
    void reset();

  private:
    HANDLE handle_ = nullptr;
};

// A pipe whose one end the child inherits.
struct Pipe {
    OwnedHandle read;
    OwnedHandle write;
};
void makePipe(Pipe& pipe, bool childReads);

// An inheritable handle of the null device, or of a file, for reading or
// writing.
HANDLE openInheritable(const std::string& path, bool forWriting);

// The program started without a console of its own, with these standard
// handles (nullptr: none); a failure to start counts as a test failure.
struct StartedChild {
    OwnedHandle process;
    OwnedHandle thread;
    bool started = false;
};
void startChild(const Command& command, HANDLE input, HANDLE output, HANDLE errors,
                StartedChild& child);

// Waits for the child until the deadline, then ends it; a program that
// outlives the deadline counts as a test failure.
ExitInfo waitForChild(const StartedChild& child, std::chrono::milliseconds deadline);

}  // namespace morvik::test::detail
