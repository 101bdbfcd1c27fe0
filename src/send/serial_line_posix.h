// A serial device on POSIX, opened and set up as the MODE line says.
#pragma once

#include <memory>
#include <string>

#include "send/send_system.h"

namespace morvik::send {

// Opens the device without making it the controlling terminal, takes it for
// this program alone, and sets raw mode with the settings and CLOCAL (no
// modem control, no flow control). The failure with what to do when any of
// that fails.
Result<std::unique_ptr<SerialLine>> openSerialLine(const std::string& path,
                                                   const LineSettings& settings);

}  // namespace morvik::send
