/*
 * Turns a device's owner, group and mode into one line of advice, going from the narrowest case to
 * the widest: a group this login has not picked up yet, a group still to be joined, a device
 * closed to group and others, and whatever remains.
 */
#include "send/device_access.h"

#include <array>
#include <cstdio>

namespace morvik::send {

std::string accessRemedy(const DeviceAccess& access) {
    // Room for four octal digits and the NUL: the mask leaves 07777 at most, and 0660 prints as
    // "0660".
    std::array<char, 8> mode{};
    std::snprintf(mode.data(), mode.size(), "%04o", access.mode & 07777U);
    const std::string is =
        access.path + " is " + access.owner + ":" + access.group + " " + mode.data();
    constexpr unsigned kGroupReadWrite = 060;
    constexpr unsigned kOthersReadWrite = 06;
    if ((access.mode & kGroupReadWrite) == kGroupReadWrite) {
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
    // Also reached when the process already has the group's access, where joining the group would
    // change nothing.
    return is + ": ask the administrator for read and write access to it";
}

}  // namespace morvik::send
