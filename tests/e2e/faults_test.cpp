// Real faults met by the real program: no room, no file handle left, a file
// held by another program, and standard output gone. Each is produced for
// real, not simulated.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/morvik_run.h"
#include "e2e/pty_session.h"
#include "support/child.h"
#include "support/stream_run.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

Settings validSettings() {
    return {"2", "1200", "N", "8", "1"};
}
// What the plain setup's answers give.
Settings plainSetupSettings() {
    return {"1", "9600", "N", "8", "1"};
}
constexpr const char* kPlainSetupAnswers = "y\n9600\n1\nn\n\n";

// The program whose working directory is `directory`: there is one. Not
// the test's own child before it has become the program (it holds the
// test's descriptors until then).
std::optional<pid_t> processIn(const TempDir& directory) {
    const fs::path program = fs::canonical(MORVIK_BINARY);
    const auto end = SteadyClock::now() + 10s;
    while (SteadyClock::now() < end) {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::error_code ignored;
            if (fs::read_symlink(entry.path() / "cwd", ignored) == directory.path() &&
                fs::read_symlink(entry.path() / "exe", ignored) == program) {
                return static_cast<pid_t>(std::stoi(name));
            }
        }
        std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
}

std::set<int> descriptorsOf(pid_t pid, std::optional<std::string> target = std::nullopt) {
    std::set<int> found;
    std::error_code error;
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const fs::directory_entry& entry : fs::directory_iterator(fds, error)) {
        std::error_code ignored;
        if (!target || fs::read_symlink(entry.path(), ignored) == *target) {
            found.insert(std::stoi(entry.path().filename().string()));
        }
    }
    return found;
}

// The descriptor by which the program has `path` open, once it has.
std::optional<int> descriptorFor(pid_t pid, const std::string& path) {
    const auto end = SteadyClock::now() + 10s;
    while (SteadyClock::now() < end) {
        const std::set<int> found = descriptorsOf(pid, path);
        if (!found.empty()) {
            return *found.begin();
        }
        std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
}

// The descriptor the program's next open would get.
int lowestFreeDescriptor(pid_t pid) {
    const std::set<int> open = descriptorsOf(pid);
    int free = 0;
    while (open.contains(free)) {
        ++free;
    }
    return free;
}

// From now on the program can open nothing that would get a descriptor of
// `limit` or above; what it holds stays open.
bool limitOpenFiles(pid_t pid, int limit) {
    const rlimit limits{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    return ::prlimit(pid, RLIMIT_NOFILE, &limits, nullptr) == 0;
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file-size limit of 0 lets no byte reach a file: with the real clock, as
// libfaketime's own shared memory is a file too.
TEST(CommandFileFault, IsReportedAndLeadsToNoSetup) {
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        std::optional<long> fileSizeLimit;
        bool sendingShown;  // the failure comes at the close, after the Sending line
        const char* message;
    };
    const Case cases[] = {
        {"no room: a file-size limit of 0", nullptr, 0, true, "Disk full"},
        {"no room over an older file", [](const std::string& path) { writeFile(path, "old\r\n"); },
         0, true, "Disk full"},
        {"a directory of that name", [](const std::string& path) { fs::create_directory(path); },
         std::nullopt, false, "Path/File access error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        directory.write("TNC.INI", kValidSettingsFile);
        if (c.make != nullptr) {
            c.make(directory.file("MORVIK.BAT"));
        }
        const std::set<std::string> namesBefore = directory.names();
        const bool plain = fs::is_regular_file(directory.file("MORVIK.BAT"));
        const std::optional<std::string> before =
            plain ? directory.read("MORVIK.BAT") : std::nullopt;
        Command command = morvikIn(directory, realClockEnvironment());
        command.fileSizeLimit = c.fileSizeLimit;
        const PipedRun run = runPiped(command, PipedInput::devNull());
        EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
        const std::string sending =
            c.sendingShown ? sendingCommand(stampShownIn(run.out)) : std::string();
        EXPECT_EQ(run.out, std::string(kBanner) + sending + failureReport(c.message, "MORVIK.BAT"));
        EXPECT_EQ(directory.read("TNC.INI"), kValidSettingsFile);
        // Nothing half-written is left, in place or beside it.
        if (plain) {
            EXPECT_EQ(directory.read("MORVIK.BAT"), before);
        }
        EXPECT_EQ(directory.names(), namesBefore);
    }
}

TEST(CommandFileFault, ARunningProgramOfThatNameIsHeldByAnotherProgram) {
    MORVIK_NEEDS_FIXED_CLOCK();
    TempDir directory;
    directory.write("TNC.INI", kValidSettingsFile);
    const std::string held = directory.file("MORVIK.BAT");
    fs::copy_file("/bin/sleep", held);
    fs::permissions(held, fs::perms::owner_all);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::execl(held.c_str(), "MORVIK.BAT", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Running once the holder has executed it. Probing with an open for
    // writing before that would make the exec itself fail as text busy.
    const std::string exe = "/proc/" + std::to_string(holder) + "/exe";
    const auto end = SteadyClock::now() + 10s;
    std::error_code error;
    const fs::path running = fs::canonical(held);
    while (fs::read_symlink(exe, error) != running && SteadyClock::now() < end) {
        std::this_thread::sleep_for(2ms);
    }
    const int probe = ::open(held.c_str(), O_WRONLY);
    const bool busy = probe < 0 && errno == ETXTBSY;
    if (probe >= 0) {
        ::close(probe);
    }
    const PipedRun run = runPiped(morvikIn(directory), PipedInput::devNull());
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(busy);
    EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
    EXPECT_EQ(run.out, std::string(kBanner) + failureReport("Permission denied", "MORVIK.BAT"));
    std::ifstream original("/bin/sleep", std::ios::binary);
    EXPECT_EQ(directory.read("MORVIK.BAT"),
              std::string(std::istreambuf_iterator<char>(original), {}));
}

// A file-size limit makes the writes fail instead of killing the run.
TEST(SettingsFileFault, NoRoomForTheSettingsFileIsReportedAfterTheSetup) {
    for (const bool olderFile : {false, true}) {
        SCOPED_TRACE(olderFile ? "over a four-line file" : "no file before");
        TempDir directory;
        const std::string fourLines = "2\r\n1200\r\nN\r\n8\r\n";
        if (olderFile) {
            directory.write("TNC.INI", fourLines);
        }
        Command command = morvikIn(directory, realClockEnvironment());
        command.fileSizeLimit = 0;
        const PipedRun run = runPiped(command, PipedInput::bytes(kPlainSetupAnswers));
        EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
        EXPECT_EQ(run.out, std::string(kBanner) + plainSetup("9600", "1") +
                               failureReport("Disk full", "TNC.INI"));
        EXPECT_EQ(directory.read("TNC.INI"),
                  olderFile ? std::optional<std::string>(fourLines) : std::nullopt);
        EXPECT_EQ(directory.names(),
                  olderFile ? std::set<std::string>{"TNC.INI"} : std::set<std::string>{});
    }
}

// The program needs a single descriptor beside its standard streams: it
// holds at most one file open at a time. (At a limit of 3 the system's
// loader cannot start it at all.) Taking the real clock: libfaketime holds a
// descriptor of its own.
TEST(DescriptorLimit, ASingleFreeDescriptorIsEnoughForTheSetupAndTheRun) {
    if (kBuiltWithSanitizers) {
        GTEST_SKIP() << "the sanitizers need descriptors of their own";
    }
    TempDir directory;
    Command command = morvikIn(directory, realClockEnvironment());
    command.openFileLimit = 4;
    const PipedRun run = runPiped(command, PipedInput::bytes(kPlainSetupAnswers));
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
    const std::string stamp = stampIn(directory.read("MORVIK.BAT").value_or(""));
    EXPECT_EQ(run.out, std::string(kBanner) + plainSetup("9600", "1") + normalRunTranscript(stamp));
    EXPECT_EQ(directory.read("TNC.INI"), settingsFile(plainSetupSettings()));
    EXPECT_EQ(directory.read("MORVIK.BAT"), commandFile(plainSetupSettings(), stamp));
}

// A limit set before the start cannot tell the two files apart (the program
// opens one at a time), so the limit is lowered while the program holds the
// settings file open: TNC.INI is a FIFO, read by the program, written by the
// test only once the limit is down.
TEST(DescriptorLimit, NoHandleLeftForTheCommandFileIsReportedWithoutASetup) {
    if (kBuiltWithSanitizers) {
        GTEST_SKIP() << "the sanitizers need descriptors of their own";
    }
    TempDir directory;
    const std::string fifo = directory.file("TNC.INI");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Held open for writing from the start, so the program's reads wait.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    auto running = std::async(std::launch::async, [&directory] {
        return runPiped(morvikIn(directory, realClockEnvironment()), PipedInput::devNull());
    });
    const std::optional<pid_t> pid = processIn(directory);
    ASSERT_TRUE(pid.has_value());
    const std::optional<int> reading = descriptorFor(*pid, fifo);
    ASSERT_TRUE(reading.has_value());
    // Closed after reading, this is the lowest free descriptor again.
    EXPECT_TRUE(limitOpenFiles(*pid, *reading));
    EXPECT_EQ(::write(writer, kValidSettingsFile.data(), kValidSettingsFile.size()),
              static_cast<ssize_t>(kValidSettingsFile.size()));
    ::close(writer);
    const PipedRun run = running.get();
    EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit);
    EXPECT_EQ(run.out, std::string(kBanner) + failureReport("Too many files", "MORVIK.BAT"));
    EXPECT_FALSE(fs::exists(directory.file("MORVIK.BAT")));
}

// Answers the setup on the terminal up to its "Press ENTER when ready ..."
// prompt, which is left waiting.
void answerUpToTheLastPrompt(PtySession& session) {
    const std::pair<const char*, const char*> dialog[] = {{"(Y/N) >", "y\r"},
                                                          {"Enter baud rate >", "9600\r"},
                                                          {"Enter COM port number >", "1\r"},
                                                          {"(Y/N) >", "n\r"},
                                                          {"Press ENTER when ready ...", ""}};
    for (const auto& [prompt, answer] : dialog) {
        ASSERT_TRUE(session.waitFor(prompt)) << session.output();
        session.send(answer);
    }
}

// The setup's last prompt waits for Enter; the limit goes down meanwhile.
TEST(DescriptorLimit, NoHandleLeftForWritingTheSettingsFileIsReported) {
    if (kBuiltWithSanitizers) {
        GTEST_SKIP() << "the sanitizers need descriptors of their own";
    }
    TempDir directory;
    PtySession session(morvikIn(directory, realClockEnvironment()));
    ASSERT_NO_FATAL_FAILURE(answerUpToTheLastPrompt(session));
    EXPECT_TRUE(limitOpenFiles(session.pid(), lowestFreeDescriptor(session.pid())));
    session.send("\r");
    ASSERT_TRUE(session.waitFor("Hit any key to return to system")) << session.output();
    session.drain(1s);  // keys typed during the pause before the wait are dropped
    session.send("x");
    const ExitInfo exit = session.wait();
    EXPECT_TRUE(exit.exitedWith(1)) << describe(exit);
    EXPECT_NE(asWritten(session.output()).find(failureReport("Too many files", "TNC.INI")),
              std::string::npos)
        << testing::PrintToString(session.output());
    EXPECT_FALSE(fs::exists(directory.file("TNC.INI")));
    EXPECT_FALSE(fs::exists(directory.file("MORVIK.BAT")));
}

// The reader's open needs the handle that the setup's writer has just given
// back. The writer's file is complete and closed when it is renamed onto
// TNC.INI; the program stops itself right there (the fault hooks), and the
// test lowers the limit to that handle before it lets the program go on.
TEST(DescriptorLimit, NoHandleLeftForReadingAfterTheSetupIsReportedAsNotFound) {
    if (kBuiltWithSanitizers) {
        GTEST_SKIP() << "the sanitizers need descriptors of their own";
    }
    TempDir directory;
    PtySession session(morvikIn(directory, signalBeforeRenamingOnto("TNC.INI", SIGSTOP)));
    ASSERT_NO_FATAL_FAILURE(answerUpToTheLastPrompt(session));
    session.send("\r");
    ASSERT_TRUE(session.waitForStop()) << session.output();
    EXPECT_TRUE(limitOpenFiles(session.pid(), lowestFreeDescriptor(session.pid())));
    session.signal(SIGCONT);
    ASSERT_TRUE(session.waitFor("Hit any key to return to system")) << session.output();
    session.drain(1s);  // keys typed during the pause before the wait are dropped
    session.send("x");
    const ExitInfo exit = session.wait();
    EXPECT_TRUE(exit.exitedWith(1)) << describe(exit);
    EXPECT_EQ(directory.read("TNC.INI"), settingsFile(plainSetupSettings()));
    const std::string shown = asWritten(session.output());
    EXPECT_NE(shown.find(std::string(kBanner) + failureReport("File not found", "TNC.INI")),
              std::string::npos)
        << testing::PrintToString(shown);
    EXPECT_EQ(occurrences(shown, kBanner), 2U);
    EXPECT_EQ(occurrences(shown, kSettingsNotFound), 1U);
    EXPECT_EQ(directory.names(), std::set<std::string>{"TNC.INI"});
}

// Standard output that takes nothing: the files are written all the same.
// With standard output closed, the files themselves get descriptor 1, so no
// console text may reach them. Taking the real clock: with standard output
// closed, libfaketime's own descriptor would take its place.
TEST(StandardOutputFault, LeavesTheFilesWrittenAndTheRunOrderly) {
    const struct {
        const char* name;
        StandardOutput output;
    } outputs[] = {
        {"closed", StandardOutput::closed()},
        {"a pipe whose reader has gone", StandardOutput::readerGone()},
        {"no room", StandardOutput::file("/dev/full")},
    };
    const struct {
        const char* name;
        std::optional<std::string> settingsFileBefore;  // none: the setup runs
        Settings settings;
    } runs[] = {
        {"a normal run", std::string(kValidSettingsFile), validSettings()},
        {"the setup", std::nullopt, plainSetupSettings()},
        {"the setup over a four-line settings file", "2\r\n1200\r\nN\r\n8\r\n",
         plainSetupSettings()},
    };
    for (const auto& r : runs) {
        for (const auto& o : outputs) {
            SCOPED_TRACE(std::string(o.name) + ", " + r.name);
            TempDir directory;
            TempDir elsewhere;
            if (r.settingsFileBefore) {
                directory.write("TNC.INI", *r.settingsFileBefore);
            }
            elsewhere.write("answers", kPlainSetupAnswers);
            const StreamRun run = runWithStreams(morvikIn(directory, realClockEnvironment()),
                                                 elsewhere.file("answers"), o.output);
            EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
            const std::optional<std::string> commandBytes = directory.read("MORVIK.BAT");
            EXPECT_EQ(commandBytes, commandFile(r.settings, stampIn(commandBytes.value_or(""))));
            EXPECT_EQ(directory.read("TNC.INI"), r.settingsFileBefore == kValidSettingsFile
                                                     ? std::string(kValidSettingsFile)
                                                     : settingsFile(r.settings));
        }
    }
}

// Standard output that keeps answering "would block" although poll says it
// takes bytes (the fault hooks make every write to it fail so): the console
// gives the text up after a bounded number of tries instead of spinning, and
// the run ends as usual with its file written.
TEST(StandardOutputFault, AStreamThatKeepsRefusingBytesIsGivenUp) {
    TempDir directory;
    directory.write("TNC.INI", kValidSettingsFile);
    std::vector<std::string> env = realClockEnvironment();
    env = withVariable(env, std::string("LD_PRELOAD=") + MORVIK_FAULT_HOOKS);
    env = withVariable(env, "MORVIK_TEST_STDOUT_WOULD_BLOCK=1");
    const PipedRun run = runPiped(morvikIn(directory, env), PipedInput::devNull(), 10s);
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
    EXPECT_EQ(run.out, "");
    const std::optional<std::string> commandBytes = directory.read("MORVIK.BAT");
    EXPECT_EQ(commandBytes, commandFile(validSettings(), stampIn(commandBytes.value_or(""))));
}

}  // namespace
}  // namespace morvik::test
