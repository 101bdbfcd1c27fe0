// A serial device on POSIX, checked, opened and set up as the MODE line says.
#pragma once

#include <memory>
#include <string>

#include "serial/serial_line.h"

namespace morvik::send {

// What the device is to this process when it is its own terminal: its
// controlling terminal, one of its standard streams, /dev/tty, /dev/console
// or a console the kernel writes to (/sys/class/tty/console/active), told
// apart by device number, whatever name it is given; "" otherwise.
std::string ownTerminalOf(const std::string& path);

// What can be told without opening the device: it exists, is a character
// device and no pseudo-terminal master, and this user may read and write it.
Result<void> checkSerialLine(const std::string& path);

// Opens the device without making it the controlling terminal and without
// blocking, takes it for this program alone, and sets raw mode with the
// settings and CLOCAL (no modem control, no flow control). The failure with
// what to do when any of that fails. Writes and drains are bounded and end
// at a stop request (signals/ending_signals_posix.h); a signal that ends
// the program at once releases the device first.
Result<std::unique_ptr<SerialLine>> openSerialLine(const std::string& path,
                                                   const LineSettings& settings);

}  // namespace morvik::send
