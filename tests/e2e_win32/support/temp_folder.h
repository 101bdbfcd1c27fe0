// Folders and whole files for the Windows tests.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace morvik::test {

// A folder that exists, and whole files in it. Names are plain ASCII.
class Folder {
  public:
    explicit Folder(std::wstring path) : path_(std::move(path)) {}

    const std::wstring& path() const { return path_; }
    std::wstring pathOf(std::string_view name) const;

    void write(std::string_view name, std::string_view bytes) const;
    // The file's bytes; nullopt when there is no such file.
    std::optional<std::string> read(std::string_view name) const;
    void makeFolder(std::string_view name) const;
    bool exists(std::string_view name) const;
    // The names of everything in the folder.
    std::set<std::string> names() const;

  private:
    std::wstring path_;
};

// A new folder of its own in the system's temporary folder, removed with
// everything in it when the object ends.
class TempFolder : public Folder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

// A host path as wine shows it (drive Z: is the host's root); a Windows
// path stays as it is.
std::wstring windowsPathOf(std::string_view path);

}  // namespace morvik::test
