/*
 * Replaces the process's standard input and output with console handles of its own, then puts
 * input records in at one end and reads cells, attributes and modes back at the other. The input
 * events made here go through send, which writes each one at once or, during atOnce, gathers them
 * for a single write. A driver must be made before the console under test, which takes the
 * standard handles when it is made, and must outlive it, because the destructor closes those
 * handles. Two free helpers bound the waiting: one for work that may block, one for a state that
 * comes about later.
 */
#include "win32/console/console_driver.h"

#include <algorithm>

#include <cstdio>
#include <future>
#include <thread>

namespace morvik::test {

namespace {

// Read and write access are both asked for because the input handle is used to put records in as
// well as to query the mode.
HANDLE openConsole(const wchar_t* name) {
    return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
}

// Windows uses the upper-case ASCII code as the virtual key of a letter, and the digit's own code
// for a digit, so 'a' and 'A' both give 0x41. Other characters get 0 and are told apart only by
// the character in the event.
WORD virtualKeyOf(char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<WORD>(c - 'a' + 'A');
    }
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') {
        return static_cast<WORD>(c);
    }
    return 0;
}

// Under every handler that a console under test puts up: a break that
// comes when none watches does not end the test program.
BOOL WINAPI keepRunning(DWORD type) {
    // TRUE ends the handling of the event; other types, such as closing the window, go on to the
    // next handler. Handlers are called last added first, so one added later sees a break before
    // this one does.
    return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
}

}  // namespace

ConsoleDriver::ConsoleDriver(SHORT width, SHORT height) {
    // A function-local static, so the handler is added once per process however many drivers the
    // tests make.
    static const bool kept = ::SetConsoleCtrlHandler(keepRunning, TRUE) != 0;
    (void)kept;
    input_ = openConsole(L"CONIN$");
    DWORD mode = 0;
    // GetConsoleMode fails on a handle that is not a console. Each early return leaves ready_
    // false, and the destructor still closes whatever was opened.
    if (input_ == INVALID_HANDLE_VALUE || !::GetConsoleMode(input_, &mode)) {
        return;
    }
    screen_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen_ == INVALID_HANDLE_VALUE) {
        return;
    }
    // The window must fit into the buffer before the buffer may shrink.
    const SMALL_RECT window{0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)};
    ::SetConsoleWindowInfo(screen_, TRUE, &window);
    if (!::SetConsoleScreenBufferSize(screen_, COORD{width, height})) {
        return;
    }
    ::SetConsoleCursorPosition(screen_, COORD{0, 0});
    ::FlushConsoleInputBuffer(input_);
    // The old handles are saved and replaced only after the last step that can return early, so
    // ready_ also tells the destructor whether there is anything to put back.
    savedInput_ = ::GetStdHandle(STD_INPUT_HANDLE);
    savedOutput_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetStdHandle(STD_INPUT_HANDLE, input_);
    ::SetStdHandle(STD_OUTPUT_HANDLE, screen_);
    ready_ = true;
}

ConsoleDriver::~ConsoleDriver() {
    // The standard handles are put back before the driver's own are closed, so that they do not
    // name closed handles.
    if (ready_) {
        ::SetStdHandle(STD_INPUT_HANDLE, savedInput_);
        ::SetStdHandle(STD_OUTPUT_HANDLE, savedOutput_);
        ::FlushConsoleInputBuffer(input_);
    }
    if (screen_ != INVALID_HANDLE_VALUE) {
        ::CloseHandle(screen_);
    }
    if (input_ != INVALID_HANDLE_VALUE) {
        ::CloseHandle(input_);
    }
}

void ConsoleDriver::type(std::string_view text) {
    for (const char c : text) {
        const WORD virtualKey = virtualKeyOf(c);
        // The step through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9
        // becomes 0x00E9, not 0xFFE9.
        const auto character = static_cast<wchar_t>(static_cast<unsigned char>(c));
        key(virtualKey, character, 0, 1, true);
        key(virtualKey, character, 0, 1, false);
    }
}

void ConsoleDriver::key(WORD virtualKey, wchar_t character, DWORD controls, WORD repeats,
                        bool down) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = repeats;
    record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = controls;
    send(record);
}

void ConsoleDriver::mouseMove() {
    INPUT_RECORD record{};
    record.EventType = MOUSE_EVENT;
    record.Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
    send(record);
}

void ConsoleDriver::resize(SHORT width) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(screen_, &info);
    const SHORT height = info.dwSize.Y;
    // The window may not be wider than the buffer at any moment. Going from 20 to 40 columns it
    // stays at 20 while the buffer grows; going from 40 to 20 it shrinks first.
    const SHORT narrowest = std::min(width, info.dwSize.X);
    const SMALL_RECT window{0, 0, static_cast<SHORT>(narrowest - 1),
                            static_cast<SHORT>(height - 1)};
    ::SetConsoleWindowInfo(screen_, TRUE, &window);
    ::SetConsoleScreenBufferSize(screen_, COORD{width, height});
    INPUT_RECORD record{};
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
    record.Event.WindowBufferSizeEvent.dwSize = COORD{width, height};
    send(record);
}

void ConsoleDriver::atOnce(const std::function<void()>& work) {
    // While this is set, send only stores records, so nothing reaches the console until work has
    // returned.
    gathering_ = true;
    work();
    gathering_ = false;
    DWORD written = 0;
    ::WriteConsoleInputW(input_, gathered_.data(), static_cast<DWORD>(gathered_.size()), &written);
    gathered_.clear();
}

void ConsoleDriver::send(const INPUT_RECORD& record) {
    if (gathering_) {
        gathered_.push_back(record);
        return;
    }
    DWORD written = 0;
    ::WriteConsoleInputW(input_, &record, 1, &written);
}

std::string ConsoleDriver::row(SHORT y) const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(screen_, &info);
    std::vector<char> cells(static_cast<std::size_t>(info.dwSize.X), ' ');
    DWORD count = 0;
    ::ReadConsoleOutputCharacterA(screen_, cells.data(), static_cast<DWORD>(cells.size()),
                                  COORD{0, y}, &count);
    // Only the count of cells really read is used, whatever the size of the buffer.
    std::string text(cells.data(), count);
    // A row of "ab" and blanks gives end = 1 and so the first two characters; a wholly blank row
    // gives npos and an empty string. Blanks written at the end of a row therefore cannot be seen
    // by a test.
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string{} : text.substr(0, end + 1);
}

WORD ConsoleDriver::attributeAt(SHORT x, SHORT y) const {
    WORD attribute = 0;
    DWORD count = 0;
    ::ReadConsoleOutputAttribute(screen_, &attribute, 1, COORD{x, y}, &count);
    return attribute;
}

// These are the attributes that the next text written will get, not those of a cell already on the
// screen.
WORD ConsoleDriver::currentAttributes() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(screen_, &info);
    return info.wAttributes;
}

COORD ConsoleDriver::cursor() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(screen_, &info);
    return info.dwCursorPosition;
}

DWORD ConsoleDriver::inputMode() const {
    DWORD mode = 0;
    ::GetConsoleMode(input_, &mode);
    return mode;
}

DWORD ConsoleDriver::screenMode() const {
    DWORD mode = 0;
    ::GetConsoleMode(screen_, &mode);
    return mode;
}

DWORD ConsoleDriver::eventsWaiting() const {
    DWORD count = 0;
    ::GetNumberOfConsoleInputEvents(input_, &count);
    return count;
}

void withDeadline(const std::function<void()>& work, std::chrono::milliseconds limit) {
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    // A thread cannot be stopped from outside and joining it would block as well, so a timeout
    // ends the whole process. TerminateProcess does no cleanup, hence the flush before it.
    if (done.wait_for(limit) == std::future_status::timeout) {
        std::fprintf(stderr, "a console operation did not end within %lld ms\n",
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        ::TerminateProcess(::GetCurrentProcess(), 3);
    }
    // Joined before get(), which may throw: destroying a thread that is still joinable would end
    // the program.
    worker.join();
    done.get();  // passes on what the work threw
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it is tried at least once even with a limit of
    // zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        ::Sleep(5);
    }
    return true;
}

}  // namespace morvik::test
