/*
 * Creates a uniquely named directory under the system's temporary path, and reads, writes and
 * lists files in it by name. The constructor and write() throw on failure, while read() and
 * names() report it through an empty result.
 */
#include "e2e/support/temp_dir.h"

#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): mkdtemp

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace morvik::e2e {

TempDir::TempDir() {
    // mkdtemp replaces the six X in place, so the string holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "morvik-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const {
    return (std::filesystem::path(path_) / name).string();
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
    std::ofstream stream(file(name), std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream) {
        throw std::runtime_error("cannot write " + file(name));
    }
}

std::optional<std::string> TempDir::read(std::string_view name) const {
    std::ifstream stream(file(name), std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    // An empty file gives an empty string, which differs from nullopt.
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::set<std::string> TempDir::names() const {
    std::set<std::string> names;
    std::error_code error;
    // A directory that cannot be opened gives the end iterator, hence an empty set.
    for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace morvik::e2e
