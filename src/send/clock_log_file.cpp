// TNCCLOCK.LOG through the working directory of the platform, which writes
// a file beside the old one and puts it in its place once complete.
#include <array>

#include "failure/failure.h"
#include "files/working_directory.h"
#include "send/send_system.h"
#include "tnc/tnc_clock_log.h"

namespace morvik::send {

namespace {

// Years of daily lines are a few hundred kilobytes; a file larger than this
// is no log of morvik-send's.
constexpr std::size_t kLargestClockLog = std::size_t{16} * 1024 * 1024;
// What a reader of a missing file is told.
constexpr std::string_view kNotFound = "File not found";

SendFailure failureOf(const Failure& failure) {
    return SendFailure{failure.message, ""};
}

}  // namespace

Result<std::optional<std::string>> PlatformSendSystem::readClockLog() {
    const std::string name(kClockLogName);
    try {
        const std::unique_ptr<WorkingDirectory> directory = makeCurrentDirectory();
        std::unique_ptr<InputFile> file;
        try {
            file = directory->openForReading(name);
        } catch (const Failure& failure) {
            if (failure.message == kNotFound) {
                return std::optional<std::string>();
            }
            throw;
        }
        if (file->mayBeEndless()) {
            return SendFailure{"no regular file", "remove it or move it away"};
        }
        std::string bytes;
        std::array<char, 16384> buffer{};
        while (const std::size_t count = file->read(buffer.data(), buffer.size())) {
            bytes.append(buffer.data(), count);
            if (bytes.size() > kLargestClockLog) {
                return SendFailure{"larger than 16 MiB", "move it away to start a new one"};
            }
        }
        return std::optional<std::string>(std::move(bytes));
    } catch (const Failure& failure) {
        return failureOf(failure);
    }
}

Result<void> PlatformSendSystem::writeClockLog(std::string_view bytes) {
    try {
        const std::unique_ptr<WorkingDirectory> directory = makeCurrentDirectory();
        const std::unique_ptr<OutputFile> file =
            directory->openForWriting(std::string(kClockLogName), Durability::Flushed);
        file->write(bytes);
        file->close();
        return {};
    } catch (const Failure& failure) {
        return failureOf(failure);
    }
}

}  // namespace morvik::send
