// Files and pipes that stand in for a standard stream while a console is
// made (it takes its handles then).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace morvik::test {

// A new file that receives standard output.
class TempOutput {
  public:
    TempOutput();
    ~TempOutput();
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;

    // Runs work with the file as standard output, then puts the old one back.
    void asStandardOutput(const std::function<void()>& work) const;
    std::string bytes() const;

  private:
    TempDir folder_;
    HANDLE file_;
};

// A pipe that holds the given bytes and then ends, as standard input.
class InputPipe {
  public:
    explicit InputPipe(std::string_view bytes);
    ~InputPipe();
    InputPipe(const InputPipe&) = delete;
    InputPipe& operator=(const InputPipe&) = delete;

    void asStandardInput(const std::function<void()>& work) const;

  private:
    HANDLE read_ = nullptr;
};

}  // namespace morvik::test
