/*
 * Starts a program with its three standard streams redirected, feeds its input and collects both
 * outputs while it runs. runChild makes the pipes, starts the child and closes its own copies of
 * the child's ends; then one thread serves each open stream while the calling thread waits for the
 * deadline. The collected texts are complete only after those threads are joined. Handles sit in
 * owners, so the early return closes them as well.
 */
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <thread>
#include <vector>

namespace morvik::test {

namespace {

// Closes a handle once, however the run ends.
class OwnedHandle {
  public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() { reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    HANDLE get() const { return handle_; }
    // For an empty owner only: a handle stored through this pointer replaces the old one without
    // closing it.
    HANDLE* out() { return &handle_; }
    void reset() {
        // Both values mean no handle: CreateFileW reports failure with INVALID_HANDLE_VALUE, while
        // an unused owner holds null.
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
        handle_ = nullptr;
    }

  private:
    HANDLE handle_ = nullptr;
};

// A pipe whose one end the child inherits.
struct Pipe {
    OwnedHandle read;
    OwnedHandle write;
};

void makePipe(Pipe& pipe, bool childReads) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    ASSERT_TRUE(::CreatePipe(pipe.read.out(), pipe.write.out(), &inheritable, 0));
    // Both ends are created inheritable, so ours is taken out again. A child that held a copy of
    // its input's write end would never see that input end.
    const HANDLE ours = childReads ? pipe.write.get() : pipe.read.get();
    ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
}

void readAll(HANDLE from, std::string& into) {
    std::array<char, 4096> buffer{};
    DWORD count = 0;
    // On a pipe the read fails once the last write handle is closed, and that is the normal way
    // out.
    while (::ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) &&
           count > 0) {
        into.append(buffer.data(), count);
    }
}

void writeAll(HANDLE to, std::string_view bytes) {
    std::size_t done = 0;
    DWORD written = 0;
    // Goes on after a partial write and gives up when the child no longer reads, which is no error
    // here.
    while (done < bytes.size() &&
           ::WriteFile(to, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                       nullptr) &&
           written > 0) {
        done += written;
    }
}

}  // namespace

ChildRun runChild(const ChildOptions& options) {
    ChildRun run;
    Pipe input;
    OwnedHandle nullInput;
    if (options.input) {
        makePipe(input, true);
    } else {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        *nullInput.out() = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inheritable, OPEN_EXISTING, 0, nullptr);
    }
    Pipe output;
    Pipe errors;
    makePipe(output, false);
    makePipe(errors, false);
    if (options.outputReaderGone) {
        // With no read end left, the child's writes fail. The null handle also keeps the code
        // below from starting a reader.
        output.read.reset();
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = options.input ? input.read.get() : nullInput.get();
    startup.hStdOutput = output.write.get();
    startup.hStdError = errors.write.get();
    // CreateProcessW may change this buffer, so it needs a writable string of its own. The quotes
    // keep a path with blanks in one piece.
    std::wstring commandLine = L"\"" + options.program + L"\"";
    PROCESS_INFORMATION process{};
    const BOOL started =
        ::CreateProcessW(options.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                         CREATE_NO_WINDOW, nullptr, options.folder.c_str(), &startup, &process);
    if (!started) {
        ADD_FAILURE() << "cannot start the program, error " << ::GetLastError();
        // The exit code is still 0 here; finished, left false, tells that nothing ran.
        return run;
    }
    OwnedHandle processHandle(process.hProcess);
    OwnedHandle threadHandle(process.hThread);
    // Only the child holds its ends now, so the pipes end with it.
    input.read.reset();
    nullInput.reset();
    output.write.reset();
    errors.write.reset();

    // A pipe holds only a limited amount. Serving the streams one after another could leave the
    // child blocked on one while the test waits on another.
    std::vector<std::thread> pumps;
    if (options.input) {
        pumps.emplace_back([&] {
            writeAll(input.write.get(), *options.input);
            input.write.reset();
        });
    }
    if (output.read.get() != nullptr) {
        pumps.emplace_back([&] { readAll(output.read.get(), run.output); });
    }
    pumps.emplace_back([&] { readAll(errors.read.get(), run.errors); });

    const auto limit = static_cast<DWORD>(options.deadline.count());
    run.finished = ::WaitForSingleObject(processHandle.get(), limit) == WAIT_OBJECT_0;
    if (!run.finished) {
        ADD_FAILURE() << "the program did not end within " << limit << " ms";
        ::TerminateProcess(processHandle.get(), 999);
        ::WaitForSingleObject(processHandle.get(), INFINITE);
    }
    ::GetExitCodeProcess(processHandle.get(), &run.exitCode);
    // The threads use locals of this function, so they must end before it returns. They can,
    // because the child's end has closed its side of the pipes.
    for (std::thread& pump : pumps) {
        pump.join();
    }
    return run;
}

std::wstring morvikProgram() {
    std::array<wchar_t, 4096> own{};
    const DWORD length = ::GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size()));
    std::wstring path(own.data(), length);
    // The + 1 keeps the separator: C:\t\tests.exe gives C:\t\morvik.exe. Without a separator npos
    // + 1 is 0 and the bare name remains.
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"morvik.exe";
}

}  // namespace morvik::test
