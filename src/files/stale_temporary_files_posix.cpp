/*
 * Walks the entries of an open directory and unlinks leftover temporary files. The name gives the
 * writer's process number first, then type and age are checked, and last the process is probed, so
 * an entry with a foreign name costs no further system call. Errors are not reported: a failed
 * check spares the entry, a failed directory read ends the walk.
 */
#include "files/stale_temporary_files_posix.h"

#include <dirent.h>  // getdents64
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): clock_gettime
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "files/temporary_name.h"

namespace morvik {

namespace {

// The process that wrote `entry` as a temporary file of `name`.
std::optional<pid_t> writerOf(std::string_view entry, std::string_view name) {
    const std::optional<std::uint64_t> writer = writerOfTemporaryName(name, entry);
    // Zero or a number beyond pid_t must not reach kill, where 0 and negative values address
    // process groups.
    if (writer && *writer != 0 &&
        *writer <= static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) {
        return static_cast<pid_t>(*writer);
    }
    return std::nullopt;
}

std::optional<pid_t> writerOf(std::string_view entry, std::string_view name,
                              std::span<const std::string> others) {
    std::optional<pid_t> writer = writerOf(entry, name);
    for (std::size_t i = 0; !writer && i < others.size(); ++i) {
        writer = writerOf(entry, others[i]);
    }
    return writer;
}

}  // namespace

// The names are read with Linux's getdents64 into a buffer on the stack:
// opendir's buffer of 32 KiB would add a tenth to the peak memory of a run.
void removeStaleTemporaryFiles(int directory, std::string_view name,
                               std::span<const std::string> others) {
    constexpr time_t kStaleAfter = 60;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // getdents64 goes on from the descriptor's offset, so an earlier read would hide entries.
    if (::lseek(directory, 0, SEEK_SET) != 0) {
        return;
    }
    alignas(dirent64) std::array<char, 2048> entries{};
    for (ssize_t size = ::getdents64(directory, entries.data(), entries.size()); size > 0;
         size = ::getdents64(directory, entries.data(), entries.size())) {
        for (ssize_t at = 0; at < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries.data() + at);
            // Stepped before the checks, so that every continue below still moves on.
            at += entry->d_reclen;
            const std::optional<pid_t> writer =
                writerOf(static_cast<const char*>(entry->d_name), name, others);
            if (!writer || *writer == ::getpid()) {
                continue;
            }
            struct stat status {};
            // An age of 60 seconds stays, 61 goes; a time in the future gives a negative age and
            // stays.
            if (::fstatat(directory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(status.st_mode) || now.tv_sec - status.st_mtime <= kStaleAfter) {
                continue;
            }
            // Signal 0 only probes; EPERM means that the process exists, so only ESRCH counts as
            // gone.
            if (::kill(*writer, 0) != 0 && errno == ESRCH) {
                ::unlinkat(directory, entry->d_name, 0);
            }
        }
    }
}

}  // namespace morvik
