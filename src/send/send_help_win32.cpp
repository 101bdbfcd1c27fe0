#include "send/send_run.h"

namespace morvik::send {

std::string_view sendHelpText() {
    return "Usage: morvik-send [--dry-run] [--force] [DEVICE]\n"
           "       morvik-send --help | --version\n"
           "\n"
           "Reads MORVIK.BAT, as morvik wrote it in the current folder, sets the COM\n"
           "port up as its MODE line says and sends the TNC the DAY line, timed so\n"
           "that its CR arrives at the moment the stamp names.\n"
           "Typical use: SETCLOCK.BAT, which runs morvik and then morvik-send.\n"
           "\n"
           "The port: DEVICE (COM3, or \\\\.\\COM12), else the variable MORVIK_COMn for\n"
           "the file's COMn (MORVIK_COM2=COM5), else the file's COMn itself.\n"
           "\n"
           "Options:\n"
           "  --dry-run   say what would be sent and when; open nothing, send nothing\n"
           "  --force     send a stamp more than 10 seconds old all the same\n"
           "  --help      show this help and end (also /? and -?)\n"
           "  --version   show the version and end\n"
           "\n"
           "Ctrl-C or Ctrl-Break before the moment sends nothing.\n"
           "\n"
           "Exit status: 0 sent, 1 a failure of the file or the port, 2 the file or\n"
           "the command line refused, nothing sent.\n"
           "\n"
           "The manual: TNC.DOC, beside this program.\n";
}

}  // namespace morvik::send
