// The console's terminal on Windows: the console window, or redirected
// standard streams, which are read and written as bytes.
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "console/colour.h"
#include "console/console.h"
#include "console/console_keys_win32.h"
#include "console/console_line_display_win32.h"
#include "console/environment.h"
#include "console/line_editor.h"
#include "console/raw_mode_win32.h"
#include "console/stream_input_win32.h"
#include "console/stream_output_win32.h"
#include "console/terminal.h"
#include "console/terminal_console.h"

namespace morvik {

namespace {

// The console always shows colour; TERM describes the terminals of other
// systems, not this one.
constexpr std::string_view kConsoleType = "win32-console";
// The foreground bits of a console text attribute.
constexpr WORD kForeground = 0x0f;

// A console answers GetConsoleMode; the null device, files and pipes do not.
bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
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

// A new size of the screen buffer is followed while one of these lives.
class WatchedResize {
  public:
    WatchedResize(ConsoleKeys& keys, std::function<void()> onResize) : keys_(keys) {
        keys_.watchResize(std::move(onResize));
    }
    ~WatchedResize() { keys_.watchResize({}); }
    WatchedResize(const WatchedResize&) = delete;
    WatchedResize& operator=(const WatchedResize&) = delete;

  private:
    ConsoleKeys& keys_;
};

class Win32Terminal final : public Terminal {
  public:
    Win32Terminal()
        : input_(::GetStdHandle(STD_INPUT_HANDLE)),
          output_(::GetStdHandle(STD_OUTPUT_HANDLE)),
          inputIsConsole_(isConsole(input_)),
          outputIsConsole_(isConsole(output_)),
          originalAttributes_(outputIsConsole_ ? textAttributes(output_) : std::nullopt) {}

    ~Win32Terminal() override { out_.flush(); }

    Win32Terminal(const Win32Terminal&) = delete;
    Win32Terminal& operator=(const Win32Terminal&) = delete;

    [[nodiscard]] bool inputIsTerminal() const override { return inputIsConsole_; }
    [[nodiscard]] bool outputIsTerminal() const override { return outputIsConsole_; }
    [[nodiscard]] bool outputIsJournal() const override { return false; }
    [[nodiscard]] std::optional<std::string_view> type() const override {
        // Without its text attributes the console's colour cannot be set.
        return originalAttributes_ ? std::optional(kConsoleType) : std::nullopt;
    }

    void write(std::string_view bytes) override { out_.put(bytes); }
    void flush() override { out_.flush(); }

    void setForeground(Colour colour) override {
        out_.flush();  // what is written already keeps its colour
        const std::optional<WORD> attributes = textAttributes(output_);
        const WORD kept =
            static_cast<WORD>(attributes.value_or(originalAttributes_.value_or(0)) & ~kForeground);
        ::SetConsoleTextAttribute(output_, static_cast<WORD>(kept | static_cast<WORD>(colour)));
        if (!farewell_ && originalAttributes_) {
            // Ctrl-C from outside line input puts the colour back too.
            farewell_.emplace(output_, *originalAttributes_);
        }
    }

    void restoreForeground() override {
        out_.flush();
        if (originalAttributes_) {
            ::SetConsoleTextAttribute(output_, *originalAttributes_);
        }
    }

    ByteSource& input() override { return in_; }

    EditedLine readLine(std::string_view rowText, std::size_t startColumn,
                        std::string_view breakMark) override {
        out_.flush();
        HANDLE screen = outputIsConsole_ ? output_ : consoleScreen();
        const RawMode raw(input_, screen);
        ConsoleLineDisplay display(screen, startColumn, rowText);
        keys_.watchBreak(raw.breakEvent());
        const WatchedResize watched(keys_, [&] {
            CONSOLE_SCREEN_BUFFER_INFO info{};
            if (::GetConsoleScreenBufferInfo(screen, &info) && info.dwSize.X > 0) {
                display.resize(static_cast<std::size_t>(info.dwSize.X));
            }
        });
        EditedLine line = editLine(keys_, display);
        if (line.end == EditedLine::End::Break) {
            keys_.discard();
            display.markEnd(breakMark);
        }
        return line;
    }

    void waitForKey(std::chrono::milliseconds pause, std::string_view /*rowText*/) override {
        out_.flush();
        const RawMode raw(input_, INVALID_HANDLE_VALUE);
        ::Sleep(static_cast<DWORD>(pause.count()));
        keys_.discard();
        keys_.watchBreak(raw.breakEvent());
        keys_.waitForPress();
    }

  private:
    HANDLE consoleScreen() {
        if (!screen_) {
            screen_ = std::make_unique<ConsoleScreen>();
        }
        return screen_->handle();
    }

    HANDLE input_;
    HANDLE output_;
    const bool inputIsConsole_;
    const bool outputIsConsole_;
    const std::optional<WORD> originalAttributes_;
    std::optional<SignalFarewell> farewell_;
    StreamOutput out_{output_};
    std::unique_ptr<ConsoleScreen> screen_;
    StreamInput in_{input_, [this] { out_.flush(); }};
    ConsoleKeys keys_{input_};
};

}  // namespace

std::unique_ptr<Console> makeSystemConsole() {
    return std::make_unique<TerminalConsole>(std::make_unique<Win32Terminal>(),
                                             environmentVariable("NO_COLOR"));
}

}  // namespace morvik
