// The temporary file that the replacing writer has created beside the file
// it replaces, and the signals that would end the run while it is there.
#pragma once

#include <sys/types.h>

#include <string>

#include "signals/ending_signals_posix.h"

namespace morvik {

// While one of these lives, a signal that ends the run (every one of
// endingSignals()) removes the file that it created, then takes its course:
// the old file stays as it was and nothing is left beside it. Up to four may
// live at once.
class FileBeingWritten {
  public:
    FileBeingWritten();
    ~FileBeingWritten();
    FileBeingWritten(const FileBeingWritten&) = delete;
    FileBeingWritten& operator=(const FileBeingWritten&) = delete;

    // Creates `path` exclusively, never through a symlink, with those signals
    // held back until the file is recorded for removal: none finds it
    // created and not recorded. The descriptor, or -1 with errno set.
    int create(const std::string& path, mode_t mode);

    // The file is gone or has taken the old one's name: a signal removes
    // nothing from now on.
    void forget() noexcept;

  private:
    EndingSignalRestorer restorer_;
    int slot_ = -1;  // -1: none was free, the file is not recorded
};

}  // namespace morvik
