/*
 * Empties the input, the decoder's held byte and the terminal's unread queue.
 */
#include "console/keys_posix.h"

#include <termios.h>

namespace morvik {

void TerminalKeys::discard() {
    input_.discard();
    decoder_.discard();
    ::tcflush(fd_, TCIFLUSH);
}

}  // namespace morvik
