/*
 * Supplies the usage text for POSIX systems as one constant string.
 */
#include "run/help_text.h"

namespace morvik {

std::string_view morvikHelpText() {
    // The adjacent literals are joined at compile time into one array that lives as long as the
    // program, so the returned view never dangles. Joining adds nothing between them: a line
    // without its own \n would run into the next one.
    return "Usage: morvik\n"
           "       morvik --help | --version\n"
           "\n"
           "Prepares the setting of a packet-radio TNC's clock: reads the serial\n"
           "settings from TNC.INI in the current directory (or asks for them and\n"
           "writes that file), builds a clock stamp from the local time, writes\n"
           "MORVIK.BAT and shows the DAY command that it will send. Nothing is sent\n"
           "until MORVIK.BAT runs: in a DOS or Windows command interpreter, or on\n"
           "Linux and other POSIX systems with morvik-send.\n"
           "\n"
           "Files, in the current directory:\n"
           "  TNC.INI     the serial settings of the TNC link\n"
           "  MORVIK.BAT  the command file, written on every run\n"
           "\n"
           "Options:\n"
           "  --help      show this help and end (also /? and -?)\n"
           "  --version   show the version and end\n"
           "\n"
           "The manual: man morvik (on Windows and DOS: TNC.DOC).\n";
}

}  // namespace morvik
