/*
 * Makes a uniquely named directory with mkdtemp, which fills in the X's in the string's own
 * buffer, and removes the tree at destruction.
 */
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): mkdtemp

#include <filesystem>
#include <stdexcept>

#include "support/temp_dir.h"

namespace morvik::test {

namespace {

std::string newTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvik-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

}  // namespace

TempDir::TempDir() : Directory(newTempDir()) {}

TempDir::~TempDir() {
    // With an error code remove_all reports a failed removal without throwing, which a destructor
    // must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path(), ignored);
}

}  // namespace morvik::test
