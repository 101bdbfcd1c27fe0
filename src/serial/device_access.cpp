/*
 * Turns a device's owner, group and mode into one line of advice, starting with those facts. The
 * service branch returns in every case, so the later advice about logging in again reaches only a
 * user at a login.
 */
#include "serial/device_access.h"

#include <array>
#include <cstdio>

namespace morvik::send {

std::string accessRemedy(const DeviceAccess& access) {
    std::array<char, 8> mode{};
    // The mask drops the file type bits and leaves at most four octal digits, which fit the buffer
    // with their terminator.
    std::snprintf(mode.data(), mode.size(), "%04o", access.mode & 07777U);
    const std::string is =
        access.path + " is " + access.owner + ":" + access.group + " " + mode.data();
    constexpr unsigned kGroupReadWrite = 060;
    constexpr unsigned kOthersReadWrite = 06;
    if (access.underSystemd) {
        const std::string dropIn = " with systemctl edit morvik-send.service";
        // Both bits must be set: 0660 passes, while 0640 gives 040 and fails, since joining that
        // group would not allow writing.
        if ((access.mode & kGroupReadWrite) == kGroupReadWrite && !access.inGroupNow) {
            return is + ": add SupplementaryGroups=" + access.group + dropIn;
        }
        if ((access.mode & (kGroupReadWrite | kOthersReadWrite)) == 0) {
            return is +
                   ", open to its owner only: give it a group that may read and write it (a udev "
                   "rule with GROUP and MODE=\"0660\") and add SupplementaryGroups= that group" +
                   dropIn;
        }
        return is +
               ": the service may not open it although its mode allows: check the device's ACL "
               "and the service's DeviceAllow= and security module";
    }
    if ((access.mode & kGroupReadWrite) == kGroupReadWrite) {
        // A process gets its groups at login, so a later entry in the group database has no effect
        // on it.
        if (access.listedInGroup && !access.inGroupNow) {
            return is + ": you are in the " + access.group +
                   " group, but this login started before you were added: log in again";
        }
        if (!access.inGroupNow) {
            return is + ": add yourself to the " + access.group + " group, then log in again";
        }
    } else if ((access.mode & (kGroupReadWrite | kOthersReadWrite)) == 0) {
        return is +
               ", open to its owner only: have it given a group that may read and write "
               "it (a udev rule with GROUP and MODE=\"0660\") and join that group";
    }
    // Reached for a mode such as 0640, or when the process already has a group with full access
    // and was refused all the same.
    return is + ": ask the administrator for read and write access to it";
}

}  // namespace morvik::send
