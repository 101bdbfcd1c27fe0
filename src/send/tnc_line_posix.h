// The conversation's line over a serial device already open and set up
// (openSerialLine), on POSIX.
#pragma once

#include <chrono>
#include <memory>

#include "tnc/tnc_line.h"

namespace morvik::send {

// Bytes that the device does not take and send within this bound are a
// failure: a device stopped by flow control or a stuck adapter.
inline constexpr std::chrono::seconds kTncWriteBound{2};

// Over the device's descriptor, which stays open and the caller's.
std::unique_ptr<TncLine> makeTncLine(int fd);

}  // namespace morvik::send
