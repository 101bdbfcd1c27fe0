// MORVIK.BAT as DOSBox runs it: the real program writes the command file,
// DOSBox (headless, no sound) runs it with CALL, and its COM port is a null
// modem connected to a TCP listener of the test on 127.0.0.1. What the
// listener receives is what a TNC on that port would get.
//
// DOSBox has no MODE command, so the line settings are not exercised here:
// the port keeps DOSBox's own. Its serialN must be the COM port of the
// file. A batch that ends DOSBox at once after the CALL cuts the line short,
// so a tiny DOS program waits 200 ms of emulated time before the exit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "e2e/morvik_run.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {
namespace {

// The program on PATH, or nothing.
std::optional<std::string> onPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path candidate =
            std::filesystem::path(rest.substr(0, colon)) / std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return std::nullopt;
}

// A listening TCP socket on 127.0.0.1 at a port the system picks.
class Listener {
  public:
    Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        if (fd_ < 0 || ::bind(fd_, generic, size) != 0 || ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, generic, &size) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    [[nodiscard]] int port() const { return port_; }

    // Everything the one connection sent until it closed, or nothing when no
    // connection came; every wait ends at the deadline.
    [[nodiscard]] std::optional<std::string> received(std::chrono::milliseconds deadline) const {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(deadline.count())) != 1) {
            return std::nullopt;
        }
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            return std::nullopt;
        }
        std::string bytes;
        char buffer[256];
        pollfd reading{connection, POLLIN, 0};
        while (::poll(&reading, 1, static_cast<int>(deadline.count())) == 1) {
            const ssize_t count = ::read(connection, buffer, sizeof buffer);
            if (count <= 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(connection);
        return bytes;
    }

  private:
    int fd_;
    int port_ = 0;
};

// WAIT.COM: INT 15h function 86h waits CX:DX = 200000 microseconds, then
// INT 21h function 4Ch ends the program: 15 bytes, two of them 0.
constexpr std::string_view kWaitProgram{
    "\xB4\x86"      // mov ah, 86h
    "\xB9\x03\x00"  // mov cx, 0003h
    "\xBA\x40\x0D"  // mov dx, 0D40h
    "\xCD\x15"      // int 15h
    "\xB8\x00\x4C"  // mov ax, 4C00h
    "\xCD\x21",     // int 21h
    15};

std::string dosboxConfiguration(const std::string& folder, int comPort, int tcpPort) {
    std::string serial = "[serial]\n";
    for (int n = 1; n <= 4; ++n) {
        serial += "serial" + std::to_string(n) + "=";
        serial += n == comPort ? "nullmodem server:127.0.0.1 port:" + std::to_string(tcpPort) +
                                     " transparent:1\n"
                               : "disabled\n";
    }
    return "[sdl]\noutput=surface\n"
           "[mixer]\nnosound=true\n"
           "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
           "[midi]\nmpu401=none\nmididevice=none\n" +
           serial +
           "[autoexec]\n"
           "mount c \"" +
           folder +
           "\"\n"
           "c:\n"
           "CALL MORVIK.BAT\n"
           "WAIT\n"
           "exit\n";
}

class DosboxRunsTheCommandFile : public testing::TestWithParam<int> {};

TEST_P(DosboxRunsTheCommandFile, AndTheDayLineReachesTheComPort) {
    const std::optional<std::string> dosbox = onPath("dosbox");
    if (!dosbox) {
        GTEST_SKIP() << "dosbox is not installed (Debian: dosbox): MORVIK.BAT is not run "
                        "through DOSBox";
    }
    const std::string comPort = std::to_string(GetParam());
    const Settings settings{comPort, "9600", "N", "8", "1"};
    TempDir directory;
    directory.write("TNC.INI", settingsFile(settings));
    const PipedRun morvik =
        runPiped(morvikIn(directory, realClockEnvironment()), PipedInput::devNull());
    ASSERT_TRUE(morvik.exit.exitedWith(0)) << describe(morvik.exit);
    const std::size_t shown = morvik.out.find("DAY ");
    ASSERT_NE(shown, std::string::npos) << morvik.out;
    const std::string stamp = morvik.out.substr(shown + 4, 12);
    ASSERT_EQ(directory.read("MORVIK.BAT"), commandFile(settings, stamp));

    const Listener listener;
    directory.write("WAIT.COM", kWaitProgram);
    directory.write("dosbox.conf",
                    dosboxConfiguration(directory.path(), GetParam(), listener.port()));
    std::vector<std::string> env = baseEnvironment();
    env = withVariable(env, "HOME=" + directory.path());
    env = withVariable(env, "SDL_VIDEODRIVER=dummy");
    env = withVariable(env, "SDL_AUDIODRIVER=dummy");
    const Command run{
        {*dosbox, "-conf", directory.file("dosbox.conf"), "-noconsole"}, env, directory.path()};
    const auto started = std::chrono::steady_clock::now();
    const PipedRun emulator = runPiped(run, PipedInput::devNull(), std::chrono::seconds(10));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(emulator.exit.exitedWith(0)) << describe(emulator.exit) << "\n"
                                             << emulator.out << emulator.err;
    RecordProperty("dosbox_ms", static_cast<int>(took.count()));

    // DOSBox's ECHO sends the text without the blank before ">", then CR LF.
    EXPECT_EQ(listener.received(std::chrono::seconds(2)), "\b\b\b\b\bDAY " + stamp + "\r\n")
        << emulator.out;
}

INSTANTIATE_TEST_SUITE_P(Com1To4, DosboxRunsTheCommandFile, testing::Values(1, 2, 3, 4),
                         [](const testing::TestParamInfo<int>& port) {
                             return "COM" + std::to_string(port.param);
                         });

}  // namespace
}  // namespace morvik::test
