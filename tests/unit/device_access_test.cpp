/*
 * Checks the advice accessRemedy gives when a serial device may not be opened. It starts from the
 * device's path, owner, group and mode, and the rest depends on whether joining the group would
 * help and who has to act. The two tables set the same kinds of device against a user's login and
 * a systemd service.
 */
#include "serial/device_access.h"

#include <gtest/gtest.h>

namespace morvik::send {
namespace {

TEST(DeviceAccessTest, TheRemedyNamesTheGroupTheModeAndTheLogin) {
    struct Case {
        DeviceAccess access;
        const char* remedy;
    };
    // The two flags after the mode say whether this login has the group and whether the user is
    // listed in it; false with true means that a new login is enough. Mode 0620 lets the group
    // write but not read, so joining it would not help.
    const Case cases[] = {
        {{"/dev/ttyUSB0", "root", "uucp", 0660, false, false},
         "/dev/ttyUSB0 is root:uucp 0660: add yourself to the uucp group, then log in again"},
        {{"/dev/ttyUSB0", "root", "dialout", 0660, false, true},
         "/dev/ttyUSB0 is root:dialout 0660: you are in the dialout group, but this login "
         "started before you were added: log in again"},
        {{"/dev/ttyS0", "root", "root", 0600, false, false},
         "/dev/ttyS0 is root:root 0600, open to its owner only: have it given a group that may "
         "read and write it (a udev rule with GROUP and MODE=\"0660\") and join that group"},
        // In the group with this login, or a mode the group cannot use:
        // something else keeps the user out.
        {{"/dev/ttyACM0", "root", "dialout", 0660, true, true},
         "/dev/ttyACM0 is root:dialout 0660: ask the administrator for read and write access to "
         "it"},
        {{"/dev/ttyS1", "root", "tty", 0620, false, false},
         "/dev/ttyS1 is root:tty 0620: ask the administrator for read and write access to it"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(accessRemedy(c.access), c.remedy);
    }
}

// Under systemd the administrator reads it, about the service's user.
TEST(DeviceAccessTest, UnderSystemdTheRemedyIsTheServicesGroups) {
    struct Case {
        DeviceAccess access;
        const char* remedy;
    };
    // The seventh value, left out in the table above, selects the service's wording. Logging in
    // again means nothing to a service, so the group goes into its unit. In the last case it
    // already has the group and 0660 would allow it, so the cause must lie outside the mode.
    const Case cases[] = {
        {{"/dev/ttyUSB0", "root", "uucp", 0660, false, false, true},
         "/dev/ttyUSB0 is root:uucp 0660: add SupplementaryGroups=uucp with systemctl edit "
         "morvik-send.service"},
        {{"/dev/ttyS0", "root", "root", 0600, false, false, true},
         "/dev/ttyS0 is root:root 0600, open to its owner only: give it a group that may read "
         "and write it (a udev rule with GROUP and MODE=\"0660\") and add SupplementaryGroups= "
         "that group with systemctl edit morvik-send.service"},
        {{"/dev/ttyACM0", "root", "dialout", 0660, true, false, true},
         "/dev/ttyACM0 is root:dialout 0660: the service may not open it although its mode "
         "allows: check the device's ACL and the service's DeviceAllow= and security module"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(accessRemedy(c.access), c.remedy);
    }
}

}  // namespace
}  // namespace morvik::send
