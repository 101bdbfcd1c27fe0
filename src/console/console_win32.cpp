// The console on Windows: the console window, or redirected standard
// streams, which are read and written as bytes.
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "console/colour_choice.h"
#include "console/column_tracker.h"
#include "console/console.h"
#include "console/console_key_reader_win32.h"
#include "console/console_key_source_win32.h"
#include "console/console_line_display_win32.h"
#include "console/console_modes_win32.h"
#include "console/handle_input_win32.h"
#include "console/handle_output_win32.h"
#include "console/line_editor.h"
#include "console/line_splitter.h"
#include "run/failure.h"
#include "run/run_end.h"
#include "run/system.h"

namespace morvik {

namespace {

constexpr std::string_view kBreakMark = "*Break*";
// The pause before a key is awaited, so that a key meant for something
// else is not taken for it.
constexpr DWORD kKeyWaitPauseMilliseconds = 400;
// The console always shows colour; TERM describes the terminals of other
// systems, not this one.
constexpr std::string_view kConsoleTerm = "win32-console";
// The foreground bits of a console text attribute.
constexpr WORD kForeground = 0x0f;

// A console answers GetConsoleMode; the null device, files and pipes do not.
bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

std::optional<std::string_view> environmentVariable(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): one thread
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string_view(value);
}

std::optional<WORD> textAttributes(HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(screen, &info)) {
        return std::nullopt;
    }
    return info.wAttributes;
}

// The console's screen, when standard output is redirected but the keys
// come from the console: the line being typed is shown there.
class ConsoleScreen {
  public:
    ConsoleScreen()
        : handle_(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr)) {}
    ~ConsoleScreen() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
    }
    ConsoleScreen(const ConsoleScreen&) = delete;
    ConsoleScreen& operator=(const ConsoleScreen&) = delete;

    [[nodiscard]] HANDLE handle() const { return handle_; }

  private:
    HANDLE handle_;
};

class Win32Console final : public Console {
  public:
    Win32Console()
        : input_(::GetStdHandle(STD_INPUT_HANDLE)),
          output_(::GetStdHandle(STD_OUTPUT_HANDLE)),
          inputIsConsole_(isConsole(input_)),
          outputIsConsole_(isConsole(output_)),
          originalAttributes_(outputIsConsole_ ? textAttributes(output_) : std::nullopt),
          colourShown_(originalAttributes_ && showsColour(outputIsConsole_, kConsoleTerm,
                                                          environmentVariable("NO_COLOR"))) {}

    ~Win32Console() override {
        out_.flush();
        if (colourUsed_) {
            // The colour of the command interpreter's prompt is not ours to
            // set.
            ::SetConsoleTextAttribute(output_, *originalAttributes_);
        }
    }

    Win32Console(const Win32Console&) = delete;
    Win32Console& operator=(const Win32Console&) = delete;

    void setColour(Colour colour) override {
        if (!colourShown_ || colour_ == colour) {
            return;
        }
        out_.flush();  // what is written already keeps its colour
        const std::optional<WORD> attributes = textAttributes(output_);
        const WORD kept =
            static_cast<WORD>(attributes.value_or(*originalAttributes_) & ~kForeground);
        ::SetConsoleTextAttribute(output_, static_cast<WORD>(kept | static_cast<WORD>(colour)));
        colour_ = colour;
        colourUsed_ = true;
    }

    void writeText(std::string_view text) override {
        out_.put(text);
        column_.observe(text);
    }

    std::string readLine(std::string_view prompt) override {
        writeText(prompt);
        return inputIsConsole_ ? readTyped() : readRedirected();
    }

    [[nodiscard]] bool isInteractive() const override {
        return inputIsConsole_ && outputIsConsole_;
    }

    void waitForKey() override {
        out_.flush();
        if (!inputIsConsole_) {
            return;
        }
        RawConsole raw(input_, INVALID_HANDLE_VALUE);
        ::Sleep(kKeyWaitPauseMilliseconds);
        keys_.discard();
        keys_.waitForPress(raw.breakEvent());
    }

  private:
    std::string readRedirected() {
        std::string line = lines_.next();
        // Echoed, so that a redirected transcript reads like the screen.
        writeText(line);
        writeText(kLineEnd);
        return line;
    }

    std::string readTyped() {
        out_.flush();
        HANDLE screen = outputIsConsole_ ? output_ : consoleScreen();
        RawConsole raw(input_, screen);
        ConsoleLineDisplay display(screen, column_.count());
        ConsoleKeySource keys(keys_, raw.breakEvent());
        EditedLine line = editLine(keys, display);
        switch (line.end) {
            case EditedLine::End::Entered:
                followScreen(line.text);
                followScreen(kLineEnd);
                return std::move(line.text);
            case EditedLine::End::Break:
                keys_.discard();
                display.markEnd(kBreakMark);
                followScreen(line.text);
                followScreen(kBreakMark);
                out_.flush();
                raw.restore();
                throw BreakKey{};
            case EditedLine::End::InputEnded:
                break;
        }
        fail("Input past end of file", "standard input");
    }

    // What the line display has put on the console also reaches standard
    // output: by the display itself on the console, as plain text when
    // standard output is redirected.
    void followScreen(std::string_view text) {
        if (outputIsConsole_) {
            column_.observe(text);
        } else {
            writeText(text);
        }
    }

    HANDLE consoleScreen() {
        if (!consoleScreen_) {
            consoleScreen_ = std::make_unique<ConsoleScreen>();
        }
        return consoleScreen_->handle();
    }

    HANDLE input_;
    HANDLE output_;
    const bool inputIsConsole_;
    const bool outputIsConsole_;
    const std::optional<WORD> originalAttributes_;
    const bool colourShown_;
    bool colourUsed_ = false;
    std::optional<Colour> colour_;
    HandleOutput out_{output_};
    std::unique_ptr<ConsoleScreen> consoleScreen_;
    HandleInput in_{input_, [this] { out_.flush(); }};
    LineSplitter lines_{in_};
    ConsoleKeyReader keys_{input_};
    ColumnTracker column_;
};

}  // namespace

std::unique_ptr<Console> makeSystemConsole() {
    return std::make_unique<Win32Console>();
}

}  // namespace morvik
