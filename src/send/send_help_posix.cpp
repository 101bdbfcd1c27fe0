/*
 * Gives the help its POSIX wording, with device paths under /dev and shell examples. The table is
 * static and its views point to string literals, so the reference stays good for the whole run.
 */
#include "send/send_help.h"

namespace morvik::send {

const PlatformHelp& platformHelp() {
    // Designators must follow the order of the struct's fields. The default ports count from 0, so
    // COM2 is /dev/ttyS1; this text has to agree with what portOf returns.
    static constexpr PlatformHelp kHelp{
        .description =
            "Reads MORVIK.BAT, as morvik wrote it in the current directory, sets the\n"
            "serial device up as its MODE line says and sends the TNC the DAY line,\n"
            "timed so that its CR arrives at the moment the stamp names. The stamp is\n"
            "read in the local time zone, or in UTC when the file's time says that\n"
            "morvik ran in UTC (TZ=UTC morvik).\n",
        .typicalUse = "Typical use: morvik && morvik-send /dev/ttyUSB0\n",
        .device =
            "The device: DEVICE, else the variable MORVIK_COMn for the file's COMn\n"
            "(MORVIK_COM2=/dev/ttyUSB0), else /dev/ttyS0 for COM1 up to /dev/ttyS8 for "
            "COM9.\n",
        .requireSync = "",
        .notes = "",
        .manual = "The manual: man morvik-send.\n",
    };
    return kHelp;
}

}  // namespace morvik::send
