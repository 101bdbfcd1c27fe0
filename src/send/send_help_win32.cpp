/*
 * Gives the help its Windows wording, with COM ports in place of device paths and lines on clock
 * synchronization and Ctrl-C. The table is static, so the returned reference stays valid.
 */
#include "send/send_help.h"

namespace morvik::send {

const PlatformHelp& platformHelp() {
    // Designators must follow the order of the struct's fields. Backslashes are doubled for the
    // compiler: the device example prints as \\.\COM12. The notes end in a blank line because the
    // common text follows at once.
    static constexpr PlatformHelp kHelp{
        .description =
            "Reads MORVIK.BAT, as morvik wrote it in the current folder, sets the COM\n"
            "port up as its MODE line says and sends the TNC the DAY line, timed so\n"
            "that its CR arrives at the moment the stamp names. The stamp is read in\n"
            "this PC's time zone, or in UTC when the file's time says that morvik ran\n"
            "in UTC.\n",
        .typicalUse = "Typical use: SETCLOCK.BAT, which runs morvik and then morvik-send.\n",
        .device =
            "The port: DEVICE (COM3, or \\\\.\\COM12), else the variable MORVIK_COMn for\n"
            "the file's COMn (MORVIK_COM2=COM5), else the file's COMn itself.\n",
        .requireSync = "                  (Windows does not tell: on Windows it always refuses)\n",
        .notes =
            "Ctrl-C or Ctrl-Break before the moment sends nothing.\n"
            "\n",
        .manual = "The manual: TNC.DOC, beside this program.\n",
    };
    return kHelp;
}

}  // namespace morvik::send
