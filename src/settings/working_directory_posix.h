// What the POSIX file layer offers beyond the working directory: the one
// temporary file being written, for a signal handler that ends the run.
#pragma once

namespace morvik {

// Removes the temporary file that is being written in place of TNC.INI or
// MORVIK.BAT, if there is one. Async-signal-safe.
void removeFileBeingWritten() noexcept;

}  // namespace morvik
