/*
 * Opens the child's standard handles, starts it, drops the parent's copies of the output handles
 * and waits until the deadline before reading its peak memory.
 */
#include <windows.h>
// After windows.h.
#include <psapi.h>

#include <string>

#include "support/child_win32.h"
#include "support/stream_run.h"

namespace morvik::test {

StreamRun runWithStreams(const Command& command, const std::string& inputPath,
                         const StandardOutput& output, std::chrono::milliseconds deadline) {
    detail::OwnedHandle in(detail::openInheritable(inputPath.empty() ? "NUL" : inputPath, false));
    detail::OwnedHandle err(detail::openInheritable("NUL", true));
    detail::Pipe pipe;
    detail::OwnedHandle file;
    // Stays null for Closed, so the child is started without an output handle.
    HANDLE out = nullptr;
    if (output.kind == StandardOutput::Kind::ReaderGone) {
        detail::makePipe(pipe, false);
        // The reading end goes before the child starts, so even its first write finds no reader.
        pipe.read.reset();
        out = pipe.write.get();
    } else if (output.kind == StandardOutput::Kind::File) {
        *file.out() = detail::openInheritable(output.path, true);
        out = file.get();
    }
    detail::StartedChild child;
    detail::startChild(command, in.get(), out, err.get(), child);
    pipe.write.reset();
    file.reset();
    StreamRun run;
    run.exit = detail::waitForChild(child, deadline);
    PROCESS_MEMORY_COUNTERS memory{};
    // The process handle is still open, so the counters can be read after the child has exited.
    // Bytes become KiB: 6291456 gives 6144.
    if (child.started && ::GetProcessMemoryInfo(child.process.get(), &memory, sizeof memory)) {
        run.peakMemoryKiB = static_cast<long>(memory.PeakWorkingSetSize / 1024);
    }
    return run;
}

}  // namespace morvik::test
