// A working directory in memory for tests, with failures on demand.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "failure/failure.h"
#include "files/file_error.h"
#include "files/working_directory.h"

namespace morvik::test {

// Keeps file contents in a map and hands out readers and writers over them. A reader takes its own
// copy when opened, while a writer collects bytes and puts them into the map only at close, so a
// write left unclosed changes nothing. Both hold a reference to the directory and adjust its open
// count, so it must outlive them.
class MemoryDirectory : public WorkingDirectory {
  public:
    std::map<std::string, std::string> files;
    // Failures to produce, by file name.
    std::map<std::string, FileErrorKind> openForReadingFails;
    std::map<std::string, FileErrorKind> openForWritingFails;
    std::map<std::string, FileErrorKind> closeFails;
    // How each file was last asked to be stored, by file name.
    std::map<std::string, Durability> durabilities;
    int openFiles = 0;
    // The highest openFiles has been, so a test can see afterwards how many were open at once.
    int mostOpenFiles = 0;

    std::unique_ptr<InputFile> openForReading(const std::string& name) override {
        if (auto it = openForReadingFails.find(name); it != openForReadingFails.end()) {
            fail(fileFailureMessage(it->second, FileOperation::OpenForReading), name);
        }
        auto it = files.find(name);
        // The code relies on fail not returning here, since what follows would read through end().
        if (it == files.end()) {
            fail(fileFailureMessage(FileErrorKind::NotFound, FileOperation::OpenForReading), name);
        }
        return std::make_unique<Reader>(*this, it->second);
    }

    std::unique_ptr<OutputFile> openForWriting(const std::string& name,
                                               Durability durability) override {
        if (auto it = openForWritingFails.find(name); it != openForWritingFails.end()) {
            fail(fileFailureMessage(it->second, FileOperation::OpenForWriting), name);
        }
        // Noted only once the opening has succeeded; the file itself does not appear in files
        // before close.
        durabilities[name] = durability;
        return std::make_unique<Writer>(*this, name);
    }

  private:
    void opened() {
        ++openFiles;
        mostOpenFiles = std::max(mostOpenFiles, openFiles);
    }

    class Reader : public InputFile {
      public:
        Reader(MemoryDirectory& dir, std::string content)
            : dir_(dir), content_(std::move(content)) {
            dir_.opened();
        }
        ~Reader() override { --dir_.openFiles; }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        std::size_t read(char* buffer, std::size_t size) override {
            // position_ stays within the content's size, so the subtraction cannot wrap. Five
            // bytes read with size 4 give 4, 1 and then 0 for the end.
            const std::size_t n = std::min(size, content_.size() - position_);
            std::memcpy(buffer, content_.data() + position_, n);
            position_ += n;
            return n;
        }
        [[nodiscard]] bool mayBeEndless() const override { return false; }

      private:
        MemoryDirectory& dir_;
        std::string content_;
        std::size_t position_ = 0;
    };

    class Writer : public OutputFile {
      public:
        Writer(MemoryDirectory& dir, std::string name) : dir_(dir), name_(std::move(name)) {
            dir_.opened();
        }
        ~Writer() override {
            // A writer dropped without close is still counted as open, and its buffer is lost.
            if (open_) {
                --dir_.openFiles;
            }
        }
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;
        void write(std::string_view bytes) override { buffer_ += bytes; }
        void close() override {
            if (!open_) {
                return;
            }
            // Marked closed and counted down before a failure can be raised, so the destructor
            // does not count down a second time and another close does nothing.
            open_ = false;
            --dir_.openFiles;
            if (auto it = dir_.closeFails.find(name_); it != dir_.closeFails.end()) {
                fail(fileFailureMessage(it->second, FileOperation::Close), name_);
            }
            dir_.files[name_] = buffer_;
        }

      private:
        MemoryDirectory& dir_;
        std::string name_;
        std::string buffer_;
        bool open_ = true;
    };
};

}  // namespace morvik::test
