#include "send/send_run.h"

namespace morvik::send {

std::string_view sendHelpText() {
    return "Usage: morvik-send [--dry-run] [--force] [DEVICE]\n"
           "       morvik-send --help | --version\n"
           "\n"
           "Reads MORVIK.BAT, as morvik wrote it in the current directory, sets the\n"
           "serial device up as its MODE line says and sends the TNC the DAY line,\n"
           "timed so that its CR arrives at the moment the stamp names.\n"
           "Typical use: morvik && morvik-send /dev/ttyUSB0\n"
           "\n"
           "The device: DEVICE, else the variable MORVIK_COMn for the file's COMn\n"
           "(MORVIK_COM2=/dev/ttyUSB0), else /dev/ttyS0 for COM1 up to /dev/ttyS8 for COM9.\n"
           "\n"
           "Options:\n"
           "  --dry-run   say what would be sent and when; open nothing, send nothing\n"
           "  --force     send a stamp more than 10 seconds old all the same\n"
           "  --help      show this help and end (also /? and -?)\n"
           "  --version   show the version and end\n"
           "\n"
           "Exit status: 0 sent, 1 a failure of the file or the device, 2 the file or\n"
           "the command line refused, nothing sent.\n"
           "\n"
           "The manual: man morvik-send.\n";
}

}  // namespace morvik::send
