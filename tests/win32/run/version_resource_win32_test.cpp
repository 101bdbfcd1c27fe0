// The version resource and the manifest of both programs, read back as
// Explorer and the loader read them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/run/morvik_run.h"

namespace morvik::test {
namespace {

// A value of the resource's U.S. English strings, or "missing".
std::string versionString(const std::vector<char>& resource, const std::string& name) {
    // The digits are a language and a code page in hexadecimal. Strings stored under another pair
    // are not found here, and the result is "missing".
    const std::string path = "\\StringFileInfo\\040904B0\\" + name;
    void* value = nullptr;
    UINT length = 0;
    // An empty value must stop here too: length is unsigned, so length - 1 below would wrap round
    // to a huge size.
    if (::VerQueryValueA(resource.data(), path.c_str(), &value, &length) == 0 || length == 0) {
        return "missing";
    }
    // For a string the length counts the closing null, which is dropped: "morvik" is reported as 7
    // and gives 6 characters.
    return std::string(static_cast<const char*>(value), length - 1);
}

// The program's manifest (resource 1 of type RT_MANIFEST), or "".
std::string manifestOf(const std::string& program) {
    // Mapped as data only, so none of the program's code runs and its imports are not loaded.
    const HMODULE module = ::LoadLibraryExA(
        program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        return {};
    }
    std::string text;
    // 24 is RT_MANIFEST, written with the A macro so that its type suits FindResourceA whether or
    // not UNICODE is defined.
    if (const HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
        const HGLOBAL loaded = ::LoadResource(module, found);
        const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
        if (bytes != nullptr) {
            // The bytes lie inside the mapped module and have no closing null, so they are copied
            // by size, and before FreeLibrary unmaps them.
            text.assign(static_cast<const char*>(bytes), ::SizeofResource(module, found));
        }
    }
    ::FreeLibrary(module);
    return text;
}

TEST(VersionResourceWin32Test, BothProgramsNameTheirVersionAndRunOnWindows7To11AsTheUser) {
    // 10 is the length of "morvik.exe"; what is left keeps its final backslash, so a file name can
    // follow directly.
    const std::string folder = morvikProgram().substr(0, morvikProgram().size() - 10);
    for (const std::string name : {"morvik", "morvik-send"}) {
        const std::string program = folder + name + ".exe";
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeA(program.c_str(), &ignored);
        ASSERT_GT(size, 0U) << program << ": no version resource";
        std::vector<char> resource(size);
        ASSERT_TRUE(::GetFileVersionInfoA(program.c_str(), 0, size, resource.data())) << program;
        EXPECT_EQ(versionString(resource, "FileVersion"), MORVIK_VERSION_TEXT) << name;
        EXPECT_EQ(versionString(resource, "ProductVersion"), MORVIK_VERSION_TEXT) << name;
        EXPECT_EQ(versionString(resource, "ProductName"), "morvik") << name;
        EXPECT_EQ(versionString(resource, "OriginalFilename"), name + ".exe");
        // The colon tells the two programs apart: "morvik-send: " does not start with "morvik: ".
        EXPECT_TRUE(versionString(resource, "FileDescription").starts_with(name + ": ")) << name;
        EXPECT_NE(versionString(resource, "LegalCopyright").find("the morvik developers"),
                  std::string::npos)
            << name;
        // The numbers: "1.3a" is 1.3.1.0.
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The root block is the fixed part, in binary. The pointer leads into resource, which must
        // outlive its use.
        ASSERT_TRUE(
            ::VerQueryValueA(resource.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
        const std::string version = MORVIK_VERSION_TEXT;
        const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                    std::to_string(LOWORD(fixed->dwFileVersionMS));
        EXPECT_TRUE(version.starts_with(numbers)) << numbers << " for " << version;
        // A final 'a' gives 1 and 'b' gives 2; digits sort below 'a', so "1.3" gives 0.
        const int letter = version.back() >= 'a' ? version.back() - 'a' + 1 : 0;
        EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), letter) << version;
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);

        const std::string manifest = manifestOf(program);
        EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
        for (const char* windows : {"35138b9a-5d96-4fbd-8e2d-a2440225f93a",     // 7
                                    "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",     // 8
                                    "1f676c76-80e1-4239-95bb-83d0f6d0da78",     // 8.1
                                    "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"}) {  // 10, 11
            // The text must match to the character: a space before the closing slash in the
            // manifest would fail this.
            EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"{") + windows + "}\"/>"),
                      std::string::npos)
                << name << " " << windows;
        }
    }
}

}  // namespace
}  // namespace morvik::test
