// The one file the file layer may be writing at a time, for a signal handler
// that ends the run: the temporary file written in place of TNC.INI or
// MORVIK.BAT until it replaces the old one.
#pragma once

namespace morvik {

// Removes the temporary file that is being written, if there is one; the
// old file stays as it was. Async-signal-safe.
void removeFileBeingWritten() noexcept;

}  // namespace morvik
