// Files in the working directory, as the run sees them. The platform edge
// opens them; failures are thrown as Failure with the messages of
// file_error.h, located at the file's name.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvik {

class InputFile {
  public:
    virtual ~InputFile() = default;
    // Reads up to `size` bytes into `buffer`; 0 at the end of the file.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // False for a file on a disk, which ends; true for what may give bytes
    // for ever (a device, a FIFO).
    [[nodiscard]] virtual bool mayBeEndless() const { return true; }
};

class OutputFile {
  public:
    virtual ~OutputFile() = default;
    // Hands bytes to the file's output buffer. Nothing need reach the disk
    // before close().
    virtual void write(std::string_view bytes) = 0;
    // Stores everything buffered and closes the file, which then takes the
    // place of an older file of its name whole. Throws on failure ("Disk
    // full", ...).
    virtual void close() = 0;
};

// Whether closing a file waits until its bytes are on the disk.
enum class Durability { Flushed, LeftToTheSystem };

class WorkingDirectory {
  public:
    virtual ~WorkingDirectory() = default;
    virtual std::unique_ptr<InputFile> openForReading(const std::string& name) = 0;
    // Creates the file when missing; an existing file is replaced whole once
    // the returned file is closed, and until then stays as it was. What the
    // open refuses (a file that may not be written, a directory of that
    // name, a file held by another program) is refused here.
    virtual std::unique_ptr<OutputFile> openForWriting(const std::string& name,
                                                       Durability durability) = 0;
    // The names of every file that the program writes here. Writing any of
    // them also clears away what a run killed outright left beside the
    // others, which the run may not write at all (a normal run writes only
    // MORVIK.BAT). Where the platform keeps no such leftovers, nothing.
    virtual void setNamesWritten(const std::vector<std::string>& names) {
        static_cast<void>(names);
    }
};

// The current directory of the process, made by the platform edge.
std::unique_ptr<WorkingDirectory> makeCurrentDirectory();

}  // namespace morvik
