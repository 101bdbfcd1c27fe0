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

constexpr std::array<const char*, 2> kAclAttributes = {"system.posix_acl_access",
                                                       "system.posix_acl_default"};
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

// Nothing when it cannot be read.
std::optional<Attribute> readAttribute(int fd, const std::string& name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA || errno == ENOTSUP) {
                return Attribute{name, std::nullopt};
            }
            return std::nullopt;
        }
        std::string bytes(static_cast<std::size_t>(size), '\0');
        const ssize_t read = ::fgetxattr(fd, name.c_str(), bytes.data(), bytes.size());
        if (read >= 0) {
            bytes.resize(static_cast<std::size_t>(read));
            return Attribute{name, std::move(bytes)};
        }
        if (errno != ERANGE) {  // ERANGE: it grew meanwhile
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The names of the file's extended attributes, each ending in byte 0;
// nothing when they cannot be read.
std::optional<std::string> attributeNames(int fd) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            return keepsNone(errno) ? std::optional<std::string>(std::string()) : std::nullopt;
        }
        std::string names(static_cast<std::size_t>(size), '\0');
        const ssize_t read = ::flistxattr(fd, names.data(), names.size());
        if (read >= 0) {
            names.resize(static_cast<std::size_t>(read));
            return names;
        }
        if (errno != ERANGE) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The user.* attributes, each with its bytes; nothing when one cannot be
// read.
std::optional<std::vector<Attribute>> readUserAttributes(int fd) {
    const std::optional<std::string> names = attributeNames(fd);
    if (!names) {
        return std::nullopt;
    }
    std::vector<Attribute> attributes;
    for (std::size_t at = 0; at < names->size();) {
        const std::size_t end = names->find('\0', at);
        const std::string name = names->substr(at, end - at);
        at = end == std::string::npos ? names->size() : end + 1;
        if (!name.starts_with(kUserPrefix)) {
            continue;
        }
        std::optional<Attribute> attribute = readAttribute(fd, name);
        if (!attribute) {
            return std::nullopt;
        }
        if (attribute->bytes) {  // not removed meanwhile
            attributes.push_back(std::move(*attribute));
        }
    }
    return attributes;
}

// The inode flags (FS_IOC_GETFLAGS takes an int, whatever its name says);
// 0 where the file system keeps none.
std::optional<unsigned> readFlags(int fd) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        return keepsNone(errno) ? std::optional<unsigned>(0U) : std::nullopt;
    }
    return static_cast<unsigned>(flags);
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

std::optional<OldFile> whatToKeep(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_nlink > 1) {
        return std::nullopt;
    }
    OldFile old{
        status.st_uid, status.st_gid, status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO), {}, {}, 0};
    for (std::size_t i = 0; i < kAclAttributes.size(); ++i) {
        std::optional<Attribute> acl = readAttribute(fd, kAclAttributes.at(i));
        if (!acl) {
            return std::nullopt;
        }
        old.acls.at(i) = std::move(*acl);
    }
    std::optional<std::vector<Attribute>> user = readUserAttributes(fd);
    const std::optional<unsigned> flags = readFlags(fd);
    if (!user || !flags) {
        return std::nullopt;
    }
    old.userAttributes = std::move(*user);
    old.flags = *flags & kKeptFlags;
    return old;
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
    for (const Attribute& acl : old.acls) {
        if (acl.bytes) {
            if (::fsetxattr(fd, acl.name.c_str(), acl.bytes->data(), acl.bytes->size(), 0) != 0) {
                return false;
            }
        } else if (acl.name == kAclAttributes.front() &&
                   ::fremovexattr(fd, acl.name.c_str()) != 0 && errno != ENODATA &&
                   errno != ENOTSUP) {
            return false;
        }
    }
    for (const Attribute& attribute : old.userAttributes) {
        if (::fsetxattr(fd, attribute.name.c_str(), attribute.bytes->data(),
                        attribute.bytes->size(), 0) != 0) {
            return false;
        }
    }
    return takeOverFlags(fd, old.flags) && ::fchmod(fd, old.mode) == 0;
}

}  // namespace morvik
