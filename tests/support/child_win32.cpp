/*
 * Runs a command as a Windows process with its standard handles on pipes and collects its output
 * and exit code. runPiped makes the pipes, starts the child, drops its own copies of the child's
 * ends, then lets one thread per pipe move the bytes while the calling thread waits for the
 * process. The threads write into the result by reference, so they are joined before it is
 * returned. A failed pipe or start, or a missed deadline, is reported through googletest.
 */
#include "support/child_win32.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <thread>
#include <vector>

namespace morvik::test {

namespace detail {

// Skips both null, the empty state, and INVALID_HANDLE_VALUE, which CreateFileA returns on
// failure. Going back to null makes a repeated call harmless, which the destructor relies on after
// an explicit reset.
void OwnedHandle::reset() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle_);
    }
    handle_ = nullptr;
}

void makePipe(Pipe& pipe, bool childReads) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    ASSERT_TRUE(::CreatePipe(pipe.read.out(), pipe.write.out(), &inheritable, 0));
    // Both ends are created inheritable, so ours must be taken out. A child that inherited the
    // write end of its own input would never see that input end.
    const HANDLE ours = childReads ? pipe.write.get() : pipe.read.get();
    ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
}

HANDLE openInheritable(const std::string& path, bool forWriting) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // CREATE_ALWAYS empties a file that already exists. NUL is a device, so it is opened as
    // existing even for writing.
    return ::CreateFileA(path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                         forWriting && path != "NUL" ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
}

namespace {

// Turns each char into one wchar_t without decoding, so text is expected to be ASCII.
std::wstring widened(std::string_view text) {
    return std::wstring(text.begin(), text.end());
}

// The arguments each in quotes, as the C run-time of the child splits them.
std::wstring commandLineOf(const Command& command) {
    std::wstring line;
    for (const std::string& argument : command.argv) {
        // The arguments a.exe and x y become "a.exe" "x y", the blank going in only once the line
        // is no longer empty.
        line += (line.empty() ? L"\"" : L" \"") + widened(argument) + L"\"";
    }
    return line;
}

// "NAME=value" entries, each ended by a zero, and a zero at the end.
std::wstring environmentBlockOf(const Command& command) {
    std::wstring block;
    for (const std::string& setting : command.env) {
        block += widened(setting);
        block += L'\0';
    }
    // A single setting A=1 gives A=1 and two zeros, the second one ending the block.
    block += L'\0';
    return block;
}

}  // namespace

void startChild(const Command& command, HANDLE input, HANDLE output, HANDLE errors,
                StartedChild& child) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    const std::wstring program = command.argv.empty() ? L"" : widened(command.argv.front());
    // Not const, because CreateProcessW may write into the command line buffer.
    std::wstring commandLine = commandLineOf(command);
    std::wstring environment = environmentBlockOf(command);
    const std::wstring folder = widened(command.cwd);
    PROCESS_INFORMATION process{};
    // An empty env or cwd is passed as null, which gives the child the runner's own environment or
    // current folder.
    child.started =
        ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                         CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                         command.env.empty() ? nullptr : environment.data(),
                         folder.empty() ? nullptr : folder.c_str(), &startup, &process) != 0;
    if (!child.started) {
        ADD_FAILURE() << "cannot start the program, error " << ::GetLastError();
        return;
    }
    *child.process.out() = process.hProcess;
    *child.thread.out() = process.hThread;
}

ExitInfo waitForChild(const StartedChild& child, std::chrono::milliseconds deadline) {
    ExitInfo exit;
    if (!child.started) {
        return exit;
    }
    const auto limit = static_cast<DWORD>(deadline.count());
    exit.finished = ::WaitForSingleObject(child.process.get(), limit) == WAIT_OBJECT_0;
    // TerminateProcess only starts the ending, so the second wait makes sure the process is gone.
    // The code 999 is not passed on: exit goes back with finished false.
    if (!exit.finished) {
        ADD_FAILURE() << "the program did not end within " << limit << " ms";
        ::TerminateProcess(child.process.get(), 999);
        ::WaitForSingleObject(child.process.get(), INFINITE);
        return exit;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(child.process.get(), &code);
    // Codes above the int range turn negative: 0xC0000005, an access violation, is reported as
    // -1073741819.
    exit.exitCode = static_cast<int>(code);
    return exit;
}

}  // namespace detail

namespace {

void readAll(HANDLE from, std::string& into) {
    std::array<char, 4096> buffer{};
    DWORD count = 0;
    // ReadFile fails once the last write end is closed and the pipe is drained, which is the
    // normal way out of this loop.
    while (::ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) &&
           count > 0) {
        into.append(buffer.data(), count);
    }
}

void writeAll(HANDLE to, std::string_view bytes) {
    std::size_t done = 0;
    DWORD written = 0;
    while (done < bytes.size() &&
           ::WriteFile(to, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                       nullptr) &&
           written > 0) {
        done += written;
    }
}

}  // namespace

PipedRun runPiped(const Command& command, const PipedInput& input,
                  std::chrono::milliseconds deadline) {
    using detail::OwnedHandle;
    using detail::Pipe;
    PipedRun run;
    const bool bytes = input.kind == PipedInput::Kind::Bytes;
    Pipe in;
    OwnedHandle nullInput;
    if (bytes) {
        detail::makePipe(in, true);
    } else if (input.kind == PipedInput::Kind::DevNull) {
        *nullInput.out() = detail::openInheritable("NUL", false);
    }
    Pipe out;
    Pipe err;
    detail::makePipe(out, false);
    detail::makePipe(err, false);

    detail::StartedChild child;
    detail::startChild(command, bytes ? in.read.get() : nullInput.get(), out.write.get(),
                       err.write.get(), child);
    // Only the child holds its ends now, so the pipes end with it.
    in.read.reset();
    nullInput.reset();
    out.write.reset();
    err.write.reset();
    if (!child.started) {
        return run;
    }

    // Each pipe has its own thread because these reads and writes block: a child stuck on a full
    // error pipe would otherwise stall while its input is being written.
    std::vector<std::thread> pumps;
    if (bytes) {
        pumps.emplace_back([&] {
            writeAll(in.write.get(), input.data);
            in.write.reset();
        });
    }
    pumps.emplace_back([&] { readAll(out.read.get(), run.out); });
    pumps.emplace_back([&] { readAll(err.read.get(), run.err); });
    run.exit = detail::waitForChild(child, deadline);
    // The process has ended by now, even after a timeout, so its own pipe ends are closed.
    for (std::thread& pump : pumps) {
        pump.join();
    }
    return run;
}

}  // namespace morvik::test
