// The temporary file that the replacing writer has created beside the file
// it replaces, and the signals that would end the run while it is there.
#pragma once

#include <sys/types.h>

#include <string>

namespace morvik {

// While one of these lives, a signal whose default is to end the program
// (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, ...) removes the file
// that it created, then takes its course with the action that was there
// before: the old file stays as it was and nothing is left beside it. A
// signal ignored when the first one is born stays ignored. When the last one
// ends, the earlier actions are back, unless another handler has been put
// over this one meanwhile: that one passes the signal on to this one, which
// passes it on to its own earlier action. Up to four may live at once.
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
    int slot_ = -1;  // -1: none was free, the file is not recorded
};

}  // namespace morvik
