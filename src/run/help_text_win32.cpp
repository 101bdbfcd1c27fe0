/*
 * Supplies the usage text in Windows terms, under the same function name as the POSIX one, so a
 * program can link only one of the two.
 */
#include "run/help_text.h"

namespace morvik {

std::string_view morvikHelpText() {
    // The option lines repeat by hand what the command line accepts (--help, /?, -? and
    // --version), so a change there has to be made here and in the POSIX text too. The view points
    // at static storage and needs no owner.
    return "Usage: morvik\n"
           "       morvik --help | --version\n"
           "\n"
           "Prepares the setting of a packet-radio TNC's clock: reads the COM port's\n"
           "settings from TNC.INI in the current folder (or asks for them and writes\n"
           "that file), builds a clock stamp from this PC's date and time, writes\n"
           "MORVIK.BAT and shows the DAY command that it will send. Nothing is sent\n"
           "until morvik-send.exe sends that line on the second, or cmd runs\n"
           "MORVIK.BAT. SETCLOCK.BAT does both, one after the other: open a Command\n"
           "Prompt in the folder of TNC.INI and type SETCLOCK.\n"
           "\n"
           "Files, in the current folder:\n"
           "  TNC.INI     the settings of the TNC's COM port\n"
           "  MORVIK.BAT  the command file, written on every run\n"
           "\n"
           "Options:\n"
           "  --help      show this help and end (also /? and -?)\n"
           "  --version   show the version and end\n"
           "\n"
           "The manual: TNC.DOC, beside this program.\n";
}

}  // namespace morvik
