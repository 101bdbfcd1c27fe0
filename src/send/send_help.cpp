/*
 * Builds the help by joining text common to the platforms with the fragments from platformHelp(),
 * each at a fixed place. The fragments bring their own line ends, because the common text carries
 * on directly after them. The whole is put together on the first request and kept, and later calls
 * return a view of the same string.
 */
#include <string>

#include "send/send_help.h"
#include "send/send_run.h"

namespace morvik::send {

namespace {

std::string helpText(const PlatformHelp& platform) {
    std::string text =
        "Usage: morvik-send [--dry-run] [--exact] [--require-sync] [--verify] [--probe]\n"
        "                   [DEVICE]\n"
        "       morvik-send --measure [--require-sync] [DEVICE]\n"
        "       morvik-send --history | --help | --version\n"
        "\n";
    // The common text goes on with "When that moment can no longer be met", so the description has
    // to name the moment first.
    text += platform.description;
    text +=
        "When that moment can no longer be met, the same line goes with the stamp\n"
        "of the next whole second that can, and the report says so. Then it\n"
        "listens for the TNC's answer (a second at 9600 baud, longer on a slower\n"
        "line) and shows it.\n";
    text += platform.typicalUse;
    // The typical use has already ended its line; this second line end makes the blank line before
    // the paragraph on the device.
    text += "\n";
    text += platform.device;
    text +=
        "\n"
        "Options:\n"
        "  --dry-run       say what would be sent and when; check the device but\n"
        "                  open nothing, send nothing\n"
        "  --exact         send only the file's own stamp at its moment; nothing when\n"
        "                  that moment cannot be met\n"
        "  --require-sync  refuse when the PC clock is not known to be synchronized\n";
    // Continues the entry of --require-sync, so it must stay right behind it and be indented by 18
    // blanks like the other continuation lines. When it is empty, --verify follows directly.
    text += platform.requireSync;
    text +=
        "  --verify        measure the TNC's clock before and after the set (DAY alone,\n"
        "                  until its seconds tick: to a few hundredths of a second)\n"
        "                  and give its drift since the last set; status 0 only when\n"
        "                  it is within a second of the PC's after the set\n"
        "  --measure       only measure the TNC's clock and its drift; send no DAY line\n"
        "  --history       show TNCCLOCK.LOG, the measurements, with the drift between\n"
        "                  sets and its mean\n"
        "  --probe         when the TNC gave no prompt, find the speed it answers at\n"
        "                  (a CR at each speed, then the KISS exit and Ctrl-C)\n"
        "  --help          show this help and end (also /? and -?)\n"
        "  --version       show the version and end\n"
        "\n"
        "Refused (status 2): a file that is not morvik's, older than TNC.INI, whose\n"
        "moment passed more than a minute ago or lies more than 10 seconds ahead.\n"
        "\n";
    // The blank line before the notes belongs to the text above, the one after them to the notes
    // themselves. Empty notes therefore leave one blank line, not two.
    text += platform.notes;
    text +=
        "Each run that measured adds a line to TNCCLOCK.LOG beside TNC.INI.\n"
        "\n"
        "Exit status: 0 sent (and with --verify confirmed; with --measure measured),\n"
        "1 a failure of the file, the device, the TNC, the check or the measurement,\n"
        "2 the file or the command line refused; nothing sent.\n"
        "\n";
    // Ends with its own line end; runSend adds another, which sets the reporting line apart.
    text += platform.manual;
    return text;
}

}  // namespace

std::string_view sendHelpText() {
    // Has to be static: the returned view points into this string, and a plain local would be gone
    // on return. The language also makes its first initialization happen once, even with several
    // threads.
    static const std::string kText = helpText(platformHelp());
    return kText;
}

}  // namespace morvik::send
