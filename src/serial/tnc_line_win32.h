// The conversation's line over a COM port already open and set up
// (openComPort), on Windows.
#pragma once

#include <memory>

#include "serial/serial_line_win32.h"
#include "tnc/tnc_line.h"

namespace morvik::send {

// Over the port, which stays open and the caller's. Its writes and reads
// are bounded by the port's own timeouts; a stop (Ctrl-C, Ctrl-Break, the
// console closed) ends a read early.
std::unique_ptr<TncLine> makeTncLine(Win32SerialLine& port);

}  // namespace morvik::send
