// A fresh directory for one test, removed with everything in it at the end.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace morvik::e2e {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of a name inside the directory.
    std::string file(std::string_view name) const;
    void write(std::string_view name, std::string_view bytes) const;
    // The file's bytes, or nothing when it cannot be read.
    std::optional<std::string> read(std::string_view name) const;
    // The names of everything in the directory.
    std::set<std::string> names() const;

  private:
    std::string path_;
};

}  // namespace morvik::e2e
