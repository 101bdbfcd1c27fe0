// Writing a file in place, where a new file cannot take its place: the new
// bytes go over the old ones from the start and only then is the file cut
// to their length, never emptied first. Room for the new length is asked
// for before the first byte (fallocate, keeping the size), and the ending
// signals are held back throughout. When a step fails after the file was
// touched, the old bytes, read before, are written back: only a failure of
// that too, or an old file that could not be read, may leave it damaged.
// SIGKILL and a crash of the system in the middle can still leave it torn.
#pragma once

#include <optional>
#include <string_view>

#include "files/file_error.h"

namespace morvik {

struct InPlaceFailure {
    int error;  // a value of errno
    FileOperation operation;
    // The file holds neither its old bytes nor the new ones for sure.
    bool mayBeDamaged;
};

// Writes `bytes` over the file open as `fd` (for reading and writing, or
// for writing only, when the old bytes cannot then be kept for writing
// them back) and cuts it to their length; with `flush`, waits until they
// are on the disk. The ending signals are held back meanwhile: one that
// comes takes its course once the file is whole again, new or old.
std::optional<InPlaceFailure> writeInPlace(int fd, std::string_view bytes, bool flush);

}  // namespace morvik
