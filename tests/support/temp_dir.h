// Directories and whole files for the tests that use real ones: a fresh
// directory for one test, removed with everything in it at the end. Names
// are plain ASCII.
//
//   TempDir directory;
//   directory.write("TNC.INI", kValidSettingsFile);
//   EXPECT_EQ(directory.read("MORVIK.BAT").value_or("missing"), kValidCommandFile);
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace morvik::test {

// A directory that exists, and whole files in it (temp_dir.cpp).
class Directory {
  public:
    explicit Directory(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    // The path of a name inside the directory.
    std::string file(std::string_view name) const;
    void write(std::string_view name, std::string_view bytes) const;
    // The file's bytes, or nothing when it cannot be read.
    std::optional<std::string> read(std::string_view name) const;
    void makeDirectory(std::string_view name) const;
    bool exists(std::string_view name) const;
    // The names of everything in the directory.
    std::set<std::string> names() const;

  private:
    std::string path_;
};

// A new directory of its own in the system's temporary directory, removed
// with everything in it when the object ends (temp_dir_posix.cpp,
// temp_dir_win32.cpp).
class TempDir : public Directory {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

}  // namespace morvik::test
