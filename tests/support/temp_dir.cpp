/*
 * Reads, writes and lists whole files by joining each name to the directory's path. Files are
 * opened in binary mode, so line ends pass unchanged on every platform.
 */
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace morvik::test {

std::string Directory::file(std::string_view name) const {
    return (std::filesystem::path(path_) / name).string();
}

void Directory::write(std::string_view name, std::string_view bytes) const {
    std::ofstream stream(file(name), std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    stream.close();
    // Checked after close(), because buffered bytes may reach the disk only then and a full disk
    // would otherwise go unnoticed.
    if (!stream) {
        throw std::runtime_error("cannot write " + file(name));
    }
}

std::optional<std::string> Directory::read(std::string_view name) const {
    std::ifstream stream(file(name), std::ios::binary);
    // An empty file gives an empty string, not nullopt.
    if (!stream) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void Directory::makeDirectory(std::string_view name) const {
    // create_directory returns false when the directory is already there, so a repeated name
    // throws as well.
    if (!std::filesystem::create_directory(file(name))) {
        throw std::runtime_error("cannot make the directory " + file(name));
    }
}

bool Directory::exists(std::string_view name) const {
    std::error_code error;
    return std::filesystem::exists(file(name), error);
}

std::set<std::string> Directory::names() const {
    std::set<std::string> names;
    std::error_code error;
    // A directory that cannot be opened gives an empty set. Subdirectories are listed by name but
    // not entered.
    for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace morvik::test
