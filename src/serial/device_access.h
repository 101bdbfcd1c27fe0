// What to do about a serial device this user may not open, from its owner,
// group and mode: the remedy of a "Permission denied".
#pragma once

#include <string>

namespace morvik::send {

struct DeviceAccess {
    std::string path;            // "/dev/ttyUSB0"
    std::string owner;           // "root"
    std::string group;           // "uucp"
    unsigned mode = 0;           // the permission bits, 0660
    bool inGroupNow = false;     // this process has the device's group
    bool listedInGroup = false;  // the group database lists the user in it
    bool underSystemd = false;   // run by systemd (morvik-send.service)
};

// "/dev/ttyUSB0 is root:uucp 0660: add yourself to the uucp group, then log
// in again", or that this login started before the user was added, or that
// the device is open to its owner only. Under systemd the reader is the
// administrator and the user the service's own: the service's groups are
// what to change ("add SupplementaryGroups=uucp with systemctl edit
// morvik-send.service").
std::string accessRemedy(const DeviceAccess& access);

}  // namespace morvik::send
