// What a new file takes over from the old file whose place it takes: its
// owner, group, permission bits, ACLs, user.* extended attributes and the
// inode flags that the owner may set (no-dump, no-atime, synchronous,
// compressed, no copy-on-write, ...). Immutable and append-only are not
// among them: a file with either may not be written, which the writer
// reports before it gets here.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace morvik {

// An extended attribute of a file: its name and its bytes.
struct Attribute {
    std::string name;
    std::string bytes;
};

struct OldFile {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;  // the permission bits
    // The access ACL, the default ACL and the user.* attributes it has.
    std::vector<Attribute> attributes;
    bool accessAcl = false;  // among them
    unsigned flags = 0;      // those of the inode flags that are kept
};

// What the old file is, read through `fd` (open for reading) into `old`;
// false when a new file could not be all that it is: it has other links,
// or what it holds cannot be read.
bool whatToKeep(int fd, OldFile& old);

// Gives the new, still empty file `fd` all that the old file was, in this
// order: owner and group (a change of owner clears the set-id bits), ACLs
// (an ACL sets the group bits), user attributes, flags (before any byte, as
// compression and copy-on-write want), mode. An access ACL that the new
// file inherited from the directory's default ACL goes where the old file
// had none. False when any of it is refused.
bool takeOver(int fd, const OldFile& old);

}  // namespace morvik
