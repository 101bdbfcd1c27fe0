#include "send/send_run.h"

namespace morvik::send {

std::string_view sendHelpText() {
    return "Usage: morvik-send [--dry-run] [--exact] [--require-sync] [DEVICE]\n"
           "       morvik-send --help | --version\n"
           "\n"
           "Reads MORVIK.BAT, as morvik wrote it in the current directory, sets the\n"
           "serial device up as its MODE line says and sends the TNC the DAY line,\n"
           "timed so that its CR arrives at the moment the stamp names. The stamp is\n"
           "read in the time zone morvik ran in, which the file's time gives.\n"
           "When that moment can no longer be met, the same line goes with the stamp\n"
           "of the next whole second that can, and the report says so.\n"
           "Typical use: morvik && morvik-send /dev/ttyUSB0\n"
           "\n"
           "The device: DEVICE, else the variable MORVIK_COMn for the file's COMn\n"
           "(MORVIK_COM2=/dev/ttyUSB0), else /dev/ttyS0 for COM1 up to /dev/ttyS8 for COM9.\n"
           "\n"
           "Options:\n"
           "  --dry-run       say what would be sent and when; check the device but\n"
           "                  open nothing, send nothing\n"
           "  --exact         send only the file's own stamp at its moment; nothing when\n"
           "                  that moment cannot be met\n"
           "  --require-sync  refuse when the PC clock is not synchronized\n"
           "  --help          show this help and end\n"
           "  --version       show the version and end\n"
           "\n"
           "Refused (status 2): a file that is not morvik's, older than TNC.INI, whose\n"
           "moment passed more than a minute ago or lies more than 10 seconds ahead.\n"
           "\n"
           "Exit status: 0 sent, 1 a failure of the file, the device or the clock,\n"
           "2 the file or the command line refused; nothing sent.\n"
           "\n"
           "The manual: man morvik-send.\n";
}

}  // namespace morvik::send
