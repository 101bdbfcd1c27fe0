#include "files/file_attributes_posix.h"

#include <linux/fs.h>  // FS_IOC_GETFLAGS and the flags
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <utility>

namespace morvik {

namespace {

constexpr std::string_view kAccessAcl = "system.posix_acl_access";
constexpr std::string_view kDefaultAcl = "system.posix_acl_default";
constexpr std::string_view kUserPrefix = "user.";

// The inode flags that the file's owner may set, as chattr sets them, and
// that mean something for a plain file: s u c S d A t C m (secure
// deletion, undeletable, compressed, synchronous, no-dump, no-atime, no
// tail merging, no copy-on-write, not compressed). Data journaling and DAX
// need privileges or hardware; immutable and append-only are never written.
constexpr unsigned kKeptFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                                FS_NOATIME_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL;

// The file system keeps no such thing: the file has none.
bool keepsNone(int error) {
    return error == ENOTSUP || error == ENOTTY || error == EINVAL || error == ENOSYS;
}

enum class Read { Done, None, Failed };

// Reads what `call` gives into `bytes`, asking for the size first and again
// while it grows. None where there is none (`missing`, or no such thing on
// this file system).
template <typename Call>
Read readGrowing(Call call, std::string& bytes, int missing) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) {
            return errno == missing || keepsNone(errno) ? Read::None : Read::Failed;
        }
        bytes.resize(static_cast<std::size_t>(size));
        const ssize_t read = call(bytes.data(), bytes.size());
        if (read >= 0) {
            bytes.resize(static_cast<std::size_t>(read));
            return Read::Done;
        }
        if (errno != ERANGE) {  // ERANGE: it grew meanwhile
            return Read::Failed;
        }
    }
    return Read::Failed;
}

// Whether a new file takes over the attribute of that name.
bool isKept(std::string_view name) {
    return name == kAccessAcl || name == kDefaultAcl || name.starts_with(kUserPrefix);
}

bool takeOverFlags(int fd, unsigned kept) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        return kept == 0 && keepsNone(errno);
    }
    const auto now = static_cast<unsigned>(flags);
    const unsigned wanted = (now & ~kKeptFlags) | kept;
    if (wanted == now) {
        return true;
    }
    flags = static_cast<int>(wanted);
    return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
}

}  // namespace

bool whatToKeep(int fd, OldFile& old) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_nlink > 1) {
        return false;
    }
    old.owner = status.st_uid;
    old.group = status.st_gid;
    old.mode = status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
    std::string names;
    if (readGrowing([fd](char* into, std::size_t size) { return ::flistxattr(fd, into, size); },
                    names, ENOTSUP) == Read::Failed) {
        return false;
    }
    for (std::size_t at = 0; at < names.size();) {
        std::size_t end = names.find('\0', at);
        end = end == std::string::npos ? names.size() : end;
        const std::string_view name = std::string_view(names).substr(at, end - at);
        at = end + 1;
        if (!isKept(name)) {
            continue;
        }
        Attribute attribute{std::string(name), {}};
        const char* const key = attribute.name.c_str();
        const Read read = readGrowing(
            [fd, key](char* into, std::size_t size) { return ::fgetxattr(fd, key, into, size); },
            attribute.bytes, ENODATA);
        if (read == Read::Failed) {
            return false;
        }
        if (read == Read::Done) {  // not removed meanwhile
            old.accessAcl = old.accessAcl || name == kAccessAcl;
            old.attributes.push_back(std::move(attribute));
        }
    }
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        old.flags = static_cast<unsigned>(flags) & kKeptFlags;
    } else if (!keepsNone(errno)) {
        return false;
    }
    return true;
}

bool takeOver(int fd, const OldFile& old) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return false;
    }
    if ((status.st_uid != old.owner || status.st_gid != old.group) &&
        ::fchown(fd, old.owner, old.group) != 0) {
        return false;
    }
    for (const Attribute& attribute : old.attributes) {
        if (::fsetxattr(fd, attribute.name.c_str(), attribute.bytes.data(), attribute.bytes.size(),
                        0) != 0) {
            return false;
        }
    }
    // One that the directory's default ACL gave the new file goes.
    if (!old.accessAcl && ::fremovexattr(fd, kAccessAcl.data()) != 0 && errno != ENODATA &&
        !keepsNone(errno)) {
        return false;
    }
    return takeOverFlags(fd, old.flags) && ::fchmod(fd, old.mode) == 0;
}

}  // namespace morvik
