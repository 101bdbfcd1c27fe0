// The settings file's name, for morvik, which reads and writes it, and for
// morvik-send, which names it in its messages and checks its age.
#pragma once

namespace morvik {

inline constexpr const char* kSettingsFileName = "TNC.INI";

}  // namespace morvik
