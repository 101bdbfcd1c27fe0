// The real morvik.exe in a folder of its own, with redirected standard
// streams (support/child.h, support/stream_run.h); the texts it is expected
// to show and write are in support/transcripts.h.
//
//   TempDir folder;
//   folder.write("TNC.INI", settingsFile({"2", "1200", "E", "7", "1"}));
//   const PipedRun run = runPiped(morvikIn(folder), PipedInput::bytes(""));
//   EXPECT_EQ(run.out, normalRunTranscript(stampShownIn(run.out)));
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <string_view>

#include "support/child.h"
#include "support/stream_run.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {

// morvik.exe, which the build puts beside the test programs.
inline std::string morvikProgram() {
    std::array<char, 4096> own{};
    const DWORD length = ::GetModuleFileNameA(nullptr, own.data(), static_cast<DWORD>(own.size()));
    const std::string path(own.data(), length);
    return path.substr(0, path.find_last_of("\\/") + 1) + "morvik.exe";
}

// morvik.exe with the folder as its current one, in the test's environment.
inline Command morvikIn(const Directory& folder) {
    return Command{{morvikProgram()}, {}, folder.path()};
}

// A host path as wine shows it (drive Z: is the host's root); a Windows
// path stays as it is.
inline std::string windowsPathOf(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return std::string(path);
    }
    std::string windows = "Z:";
    for (const char c : path) {
        windows += c == '/' ? '\\' : c;
    }
    return windows;
}

}  // namespace morvik::test
