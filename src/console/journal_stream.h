// Whether standard output is the systemd journal: systemd names the stream
// it connects a service's output to in JOURNAL_STREAM, as "device:inode".
// The journal keeps a line that holds a control byte such as the bell as
// binary data, which journalctl hides, so the bell is left out there.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace morvik {

// True when journalStream ("8:12345", decimal) names this device and inode.
bool namesJournalStream(std::optional<std::string_view> journalStream, std::uint64_t device,
                        std::uint64_t inode);

}  // namespace morvik
