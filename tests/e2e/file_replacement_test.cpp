// TNC.INI and MORVIK.BAT are replaced whole: runs at once in one directory,
// a run killed or signalled half-way, a planted symlink, a file that may not
// be written, what a killed run left. No reader ever sees anything but a
// whole file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/morvik_run.h"
#include "e2e/pty_session.h"
#include "signals/ending_signals_posix.h"
#include "support/child.h"
#include "support/child_posix.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using detail::Clock;

Settings valid() {
    return {"2", "1200", "N", "8", "1"};
}
constexpr std::string_view kFourLines = "2\r\n1200\r\nN\r\n8\r\n";

// What the setup answered "y", baud, port, "n", Enter writes, and the answers.
struct SetupAnswers {
    std::string baudRate;
    std::string comPort;

    [[nodiscard]] std::string typed() const {
        return "y\n" + baudRate + "\n" + comPort + "\nn\n\n";
    }
    [[nodiscard]] Settings written() const { return {comPort, baudRate, "N", "8", "1"}; }
};

// Writes a file in one step, as the program does, so that a reader polling
// it never meets it half-written by the test either.
void replaceFile(const TempDir& directory, std::string_view name, std::string_view bytes) {
    directory.write("seed", bytes);
    fs::rename(directory.file("seed"), directory.file(name));
}

// Several programs at once, each with its standard input and output on
// pipes and standard error on /dev/null.
class ParallelRuns {
  public:
    explicit ParallelRuns(const std::vector<Command>& commands) : runs_(commands.size()) {
        std::signal(SIGPIPE, SIG_IGN);
        std::vector<detail::PreparedCommand> prepared(commands.begin(), commands.end());
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            std::array<int, 2> in{};
            std::array<int, 2> out{};
            if (::pipe2(in.data(), O_CLOEXEC) != 0 || ::pipe2(out.data(), O_CLOEXEC) != 0) {
                throw std::runtime_error("pipe2 failed");
            }
            const pid_t pid = ::fork();
            if (pid < 0) {
                throw std::runtime_error("fork failed");
            }
            if (pid == 0) {
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(in[0], STDIN_FILENO);
                ::dup2(out[1], STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
                prepared[i].exec();
            }
            ::close(in[0]);
            ::close(out[1]);
            runs_[i] = Run{pid, in[1], out[0], {}, {}};
        }
    }
    ~ParallelRuns() {
        for (Run& run : runs_) {
            closeFd(run.in);
            closeFd(run.out);
            if (run.pid > 0) {
                ::kill(run.pid, SIGKILL);
                detail::reapChild(run.pid, Clock::now() + 5s);
            }
        }
    }
    ParallelRuns(const ParallelRuns&) = delete;
    ParallelRuns& operator=(const ParallelRuns&) = delete;

    // Reads until every output holds `text`; false at the deadline.
    bool waitForAll(std::string_view text, Clock::time_point deadline) {
        return readUntil(
            deadline, [&](const Run& run) { return run.output.find(text) != std::string::npos; });
    }

    // Hands each run its input, then ends that input.
    void send(const std::vector<std::string>& inputs) {
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            const std::string& input = inputs.at(i);
            if (!input.empty() && ::write(runs_[i].in, input.data(), input.size()) !=
                                      static_cast<ssize_t>(input.size())) {
                ADD_FAILURE() << "the answers did not go through";
            }
            closeFd(runs_[i].in);
        }
    }

    // Reads every output to its end and reaps every run.
    void finish(Clock::time_point deadline) {
        readUntil(deadline, [](const Run& run) { return run.out < 0; });
        for (Run& run : runs_) {
            run.exit = detail::reapChild(run.pid, deadline);
            run.pid = -1;
        }
    }

    [[nodiscard]] const std::string& output(std::size_t i) const { return runs_.at(i).output; }
    [[nodiscard]] const ExitInfo& exit(std::size_t i) const { return runs_.at(i).exit; }

  private:
    struct Run {
        pid_t pid = -1;
        int in = -1;
        int out = -1;
        std::string output;
        ExitInfo exit;
    };

    static void closeFd(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    bool readUntil(Clock::time_point deadline, const std::function<bool(const Run&)>& done) {
        for (;;) {
            std::vector<pollfd> waiting;
            std::vector<Run*> owners;
            for (Run& run : runs_) {
                if (!done(run) && run.out >= 0) {
                    waiting.push_back({run.out, POLLIN, 0});
                    owners.push_back(&run);
                }
            }
            if (waiting.empty()) {
                return std::all_of(runs_.begin(), runs_.end(), done);
            }
            if (::poll(waiting.data(), waiting.size(), detail::millisecondsLeft(deadline)) <= 0) {
                return false;
            }
            for (std::size_t i = 0; i < waiting.size(); ++i) {
                if (waiting[i].revents == 0) {
                    continue;
                }
                std::array<char, 4096> buffer{};
                const ssize_t n = ::read(waiting[i].fd, buffer.data(), buffer.size());
                if (n > 0) {
                    owners[i]->output.append(buffer.data(), static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    closeFd(owners[i]->out);
                }
            }
        }
    }

    std::vector<Run> runs_;
};

// Reads a file over and over on a thread of its own until destroyed; every
// read that is not one of the allowed contents is kept.
class FilePoller {
  public:
    FilePoller(std::string path, std::function<bool(const std::optional<std::string>&)> allowed)
        : path_(std::move(path)), allowed_(std::move(allowed)), thread_([this] { poll(); }) {}
    ~FilePoller() { stop(); }
    FilePoller(const FilePoller&) = delete;
    FilePoller& operator=(const FilePoller&) = delete;

    // Stops reading; the reads that were not allowed.
    std::vector<std::optional<std::string>> stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return wrong_;
    }
    [[nodiscard]] long reads() const { return reads_; }

  private:
    void poll() {
        while (!stop_) {
            const std::optional<std::string> bytes = readBytes();
            ++reads_;
            if (!allowed_(bytes) && wrong_.size() < 5) {
                wrong_.push_back(bytes);
            }
        }
    }
    [[nodiscard]] std::optional<std::string> readBytes() const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return std::nullopt;
        }
        std::string bytes;
        std::array<char, 4096> buffer{};
        for (ssize_t n = ::read(fd, buffer.data(), buffer.size()); n > 0;
             n = ::read(fd, buffer.data(), buffer.size())) {
            bytes.append(buffer.data(), static_cast<std::size_t>(n));
        }
        ::close(fd);
        return bytes;
    }

    std::string path_;
    std::function<bool(const std::optional<std::string>&)> allowed_;
    std::atomic<bool> stop_{false};
    std::atomic<long> reads_{0};
    std::vector<std::optional<std::string>> wrong_;
    std::thread thread_;
};

// Many rounds: a build with the sanitizers starts each program far slower.
int rounds() {
    return kBuiltWithSanitizers ? 40 : 200;
}

// Eight setups at once in one directory, all in their questions before any
// answers: each writes its own TNC.INI (343 or 344 bytes), then reads back
// whichever is there. The file is always one setup's whole file, and no run
// ever fails while reading it.
TEST(FileReplacement, SetupsAtOnceLeaveOneWholeSettingsFile) {
    const std::vector<SetupAnswers> answers = {{"300", "1"},  {"1200", "2"}, {"2400", "3"},
                                               {"4800", "4"}, {"9600", "1"}, {"300", "2"},
                                               {"1200", "3"}, {"9600", "4"}};
    std::set<std::string> expected;
    std::vector<std::string> typed;
    for (const SetupAnswers& a : answers) {
        expected.insert(settingsFile(a.written()));
        typed.push_back(a.typed());
    }
    TempDir directory;
    const std::vector<Command> commands(answers.size(),
                                        morvikIn(directory, realClockEnvironment()));
    // Four lines: every first pass fails and goes to the setup.
    replaceFile(directory, "TNC.INI", kFourLines);
    FilePoller poller(directory.file("TNC.INI"), [&](const std::optional<std::string>& bytes) {
        return bytes && (*bytes == kFourLines || expected.contains(*bytes));
    });
    for (int round = 0; round < rounds(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) {
            replaceFile(directory, "TNC.INI", kFourLines);
        }
        const Clock::time_point deadline = Clock::now() + 20s;
        ParallelRuns runs(commands);
        ASSERT_TRUE(runs.waitForAll("(Y/N) >", deadline));
        runs.send(typed);
        runs.finish(deadline);
        for (std::size_t i = 0; i < answers.size(); ++i) {
            ASSERT_TRUE(runs.exit(i).exitedWith(0)) << describe(runs.exit(i)) << "\n"
                                                    << testing::PrintToString(runs.output(i));
            ASSERT_EQ(runs.output(i).find("in TNC.INI"), std::string::npos) << runs.output(i);
        }
        const std::optional<std::string> settings = directory.read("TNC.INI");
        ASSERT_TRUE(settings && expected.contains(*settings)) << testing::PrintToString(settings);
        ASSERT_EQ(directory.names(), (std::set<std::string>{"MORVIK.BAT", "TNC.INI"}));
    }
    const std::vector<std::optional<std::string>> wrong = poller.stop();
    EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
    EXPECT_GT(poller.reads(), 0);
}

// Eight normal runs at once: MORVIK.BAT is always one run's whole file, as
// the runs and a reader polling it meanwhile see it.
TEST(FileReplacement, RunsAtOnceLeaveOneWholeCommandFile) {
    TempDir directory;
    directory.write("TNC.INI", kValidSettingsFile);
    const std::vector<Command> commands(8, morvikIn(directory, realClockEnvironment()));
    const std::vector<std::string> noInput(commands.size());
    FilePoller poller(directory.file("MORVIK.BAT"), [](const std::optional<std::string>& bytes) {
        return !bytes || (bytes->size() == 90 && *bytes == commandFile(valid(), stampIn(*bytes)));
    });
    for (int round = 0; round < rounds(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Clock::time_point deadline = Clock::now() + 20s;
        ParallelRuns runs(commands);
        runs.send(noInput);
        runs.finish(deadline);
        std::set<std::string> stamps;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            ASSERT_TRUE(runs.exit(i).exitedWith(0)) << describe(runs.exit(i));
            stamps.insert(stampShownIn(runs.output(i)));
        }
        const std::optional<std::string> bytes = directory.read("MORVIK.BAT");
        ASSERT_TRUE(bytes.has_value());
        ASSERT_EQ(bytes->size(), 90U);
        ASSERT_TRUE(stamps.contains(stampIn(*bytes))) << testing::PrintToString(*bytes);
        ASSERT_EQ(*bytes, commandFile(valid(), stampIn(*bytes)));
        ASSERT_EQ(directory.names(), (std::set<std::string>{"MORVIK.BAT", "TNC.INI"}));
    }
    const std::vector<std::optional<std::string>> wrong = poller.stop();
    EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
}

// Killed when the new file is complete and closed, right before it is
// renamed into place: the old file is as it was, the new one lies beside it
// under its temporary name, and the next run, which never looks at that
// name, succeeds.
TEST(FileReplacement, ARunKilledBeforeTheRenameLeavesTheOldFile) {
    const SetupAnswers answers{"9600", "1"};
    struct Case {
        const char* name;
        const char* file;
        std::string settingsBefore;
        std::string input;
    };
    const Case cases[] = {
        {"the command file", "MORVIK.BAT", std::string(kValidSettingsFile), ""},
        {"the settings file", "TNC.INI", std::string(kFourLines), answers.typed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        directory.write("TNC.INI", c.settingsBefore);
        directory.write("MORVIK.BAT", "old\r\n");
        const PipedRun killed =
            runPiped(morvikIn(directory, signalBeforeRenamingOnto(c.file, SIGKILL)),
                     PipedInput::bytes(c.input));
        EXPECT_TRUE(killed.exit.killedBy(SIGKILL)) << describe(killed.exit);
        EXPECT_EQ(directory.read("TNC.INI"), c.settingsBefore);
        EXPECT_EQ(directory.read("MORVIK.BAT"), "old\r\n");
        std::set<std::string> left = directory.names();
        left.erase("TNC.INI");
        left.erase("MORVIK.BAT");
        ASSERT_EQ(left.size(), 1U);
        const std::string temporary = *left.begin();
        EXPECT_EQ(temporary.rfind(std::string(c.file) + ".", 0), 0U) << temporary;
        // The console's text was still buffered: the stamp comes from the file.
        const std::string written = directory.read(temporary).value_or("");
        const std::string complete = std::string(c.file) == "TNC.INI"
                                         ? settingsFile(answers.written())
                                         : commandFile(valid(), stampIn(written));
        EXPECT_EQ(written, complete);

        const PipedRun next =
            runPiped(morvikIn(directory, realClockEnvironment()), PipedInput::bytes(c.input));
        EXPECT_TRUE(next.exit.exitedWith(0)) << describe(next.exit);
        const Settings settings = c.input.empty() ? valid() : answers.written();
        EXPECT_EQ(directory.read("MORVIK.BAT"), commandFile(settings, stampShownIn(next.out)));
        EXPECT_EQ(directory.read("TNC.INI"), c.input.empty() ? c.settingsBefore : complete);
        EXPECT_EQ(directory.read(temporary), complete);
    }
}

// What inotify saw in a directory: each event's name and what happened.
struct Event {
    std::string name;
    std::uint32_t mask;
};

class DirectoryWatch {
  public:
    explicit DirectoryWatch(const std::string& path)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0 || ::inotify_add_watch(
                           fd_, path.c_str(),
                           IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0) {
            throw std::runtime_error("inotify cannot watch " + path);
        }
    }
    ~DirectoryWatch() { ::close(fd_); }
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // The events so far, in order.
    std::vector<Event> events() const {
        std::vector<Event> seen;
        alignas(inotify_event) std::array<char, 65536> buffer{};
        for (ssize_t n = ::read(fd_, buffer.data(), buffer.size()); n > 0;
             n = ::read(fd_, buffer.data(), buffer.size())) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                seen.push_back(
                    {event->len > 0 ? std::string(event->name) : std::string(), event->mask});
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return seen;
    }

  private:
    int fd_;
};

// The events on `name`, as "open", "modify", "close-write", "moved-to".
std::vector<std::string> eventsOn(const std::vector<Event>& events, const std::string& name) {
    std::vector<std::string> seen;
    for (const Event& event : events) {
        if (event.name != name) {
            continue;
        }
        for (const auto& [bit, word] :
             {std::pair{IN_CREATE, "create"}, std::pair{IN_OPEN, "open"},
              std::pair{IN_MODIFY, "modify"}, std::pair{IN_CLOSE_WRITE, "close-write"},
              std::pair{IN_MOVED_TO, "moved-to"}}) {
            if ((event.mask & static_cast<std::uint32_t>(bit)) != 0) {
                seen.emplace_back(word);
            }
        }
    }
    return seen;
}

// A watcher of close-after-write (inotifywait -e close_write, systemd's
// PathChanged=) sees the file's name only once the new file is there:
// until then the old file is only opened for reading. Where the old file
// is written in place (a second link), its one close-after-write comes
// after the new bytes.
TEST(FileReplacement, NothingClosesTheOldFileAfterWritingBeforeTheNewOneIsThere) {
    const SetupAnswers answers{"9600", "1"};
    for (const char* file : {"MORVIK.BAT", "TNC.INI"}) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(file) + (inPlace ? ", written in place" : ", replaced"));
            const bool setup = std::string(file) == "TNC.INI";
            TempDir directory;
            directory.write("TNC.INI",
                            setup ? std::string(kFourLines) : std::string(kValidSettingsFile));
            directory.write("MORVIK.BAT", "old\r\n");
            if (inPlace) {
                ASSERT_EQ(::link(directory.file(file).c_str(), directory.file("LINK").c_str()), 0);
            }
            const DirectoryWatch watch(directory.path());
            const PipedRun run = runPiped(morvikIn(directory, realClockEnvironment()),
                                          PipedInput::bytes(setup ? answers.typed() : ""));
            ASSERT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
            const std::vector<std::string> seen = eventsOn(watch.events(), file);
            if (inPlace) {
                const auto firstWrite = std::find(seen.begin(), seen.end(), "modify");
                ASSERT_NE(firstWrite, seen.end()) << testing::PrintToString(seen);
                EXPECT_EQ(std::count(seen.begin(), firstWrite, "close-write"), 0)
                    << testing::PrintToString(seen);
                EXPECT_EQ(std::count(seen.begin(), seen.end(), "close-write"), 1)
                    << testing::PrintToString(seen);
            } else {
                EXPECT_EQ(std::count(seen.begin(), seen.end(), "close-write"), 0)
                    << testing::PrintToString(seen);
                EXPECT_EQ(std::count(seen.begin(), seen.end(), "modify"), 0)
                    << testing::PrintToString(seen);
                EXPECT_EQ(std::count(seen.begin(), seen.end(), "moved-to"), 1)
                    << testing::PrintToString(seen);
            }
        }
    }
}

// On overlayfs an open for writing copies the lower file up to the upper
// layer at once. The old MORVIK.BAT of the lower layer is only read and
// looked at: when the program is killed right before the rename, the upper
// layer holds nothing of that name, only the new file's temporary one.
TEST(FileReplacement, OnOverlayfsTheOldFileIsNotCopiedUpBeforeTheNewOneIsThere) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root mounts an overlay";
    }
    TempDir temp;
    for (const char* layer : {"lower", "upper", "work", "merged"}) {
        temp.makeDirectory(layer);
    }
    const Directory lower(temp.file("lower"));
    const Directory upper(temp.file("upper"));
    const Directory merged(temp.file("merged"));
    lower.write("TNC.INI", kValidSettingsFile);
    lower.write("MORVIK.BAT", "old\r\n");
    const std::string options =
        "lowerdir=" + lower.path() + ",upperdir=" + upper.path() + ",workdir=" + temp.file("work");
    if (::mount("overlay", merged.path().c_str(), "overlay", 0, options.c_str()) != 0) {
        GTEST_SKIP() << "overlayfs cannot be mounted here";
    }
    // Killed right before the rename: what the upper layer holds then.
    const PipedRun run = runPiped(
        Command{{MORVIK_BINARY}, signalBeforeRenamingOnto("MORVIK.BAT", SIGKILL), merged.path()},
        PipedInput::devNull());
    const std::set<std::string> upperAtTheRename = upper.names();
    const std::optional<std::string> seen = merged.read("MORVIK.BAT");
    ::umount2(merged.path().c_str(), MNT_DETACH);
    EXPECT_TRUE(run.exit.killedBy(SIGKILL)) << describe(run.exit);
    ASSERT_EQ(upperAtTheRename.size(), 1U) << testing::PrintToString(upperAtTheRename);
    EXPECT_EQ(upperAtTheRename.begin()->rfind("MORVIK.BAT.", 0), 0U);
    EXPECT_EQ(seen, "old\r\n");
    EXPECT_EQ(lower.read("MORVIK.BAT"), "old\r\n");
}

// No core file of SIGQUIT's in the directories: none for this process and
// the programs it starts.
void leaveNoCoreFiles() {
    rlimit limit{};
    ::getrlimit(RLIMIT_CORE, &limit);
    limit.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &limit);
}

// A signal that ends the run while a file is written, right after its
// temporary file is created (the fault hooks raise it there) or right
// before that file is renamed into place, removes the temporary file and
// then ends the run as it would have: the old files stay as they were and
// nothing is left beside them. Without colour on pipes as on a terminal.
TEST(FileReplacement, ASignalWhileAFileIsWrittenLeavesNothingBesideTheOldFile) {
    leaveNoCoreFiles();
    const SetupAnswers answers{"9600", "1"};
    const struct {
        const char* name;
        std::vector<std::string> (*environment)(const char* file, int signalNumber);
    } moments[] = {
        {"right after the create",
         [](const char*, int signalNumber) {
             return signalAfterCreatingTemporaryFile(signalNumber);
         }},
        {"right before the rename",
         [](const char* file, int signalNumber) {
             return signalBeforeRenamingOnto(file, signalNumber);
         }},
    };
    for (const char* file : {"MORVIK.BAT", "TNC.INI"}) {
        const bool setup = std::string(file) == "TNC.INI";
        const std::string settingsBefore(setup ? kFourLines : kValidSettingsFile);
        for (const auto& moment : moments) {
            for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
                // The setup's dialog on a terminal is answered in the tests of the setup.
                for (const bool onTerminal : {false, true}) {
                    if (setup && onTerminal) {
                        continue;
                    }
                    SCOPED_TRACE(std::string(file) + ", " + moment.name + ", signal " +
                                 std::to_string(signalNumber) +
                                 (onTerminal ? ", on a terminal" : ", on pipes"));
                    TempDir directory;
                    directory.write("TNC.INI", settingsBefore);
                    directory.write("MORVIK.BAT", "old\r\n");
                    const Command command =
                        morvikIn(directory, moment.environment(file, signalNumber));
                    ExitInfo exit;
                    if (onTerminal) {
                        PtySession session(command);
                        exit = session.wait();
                    } else {
                        exit =
                            runPiped(command, PipedInput::bytes(setup ? answers.typed() : "")).exit;
                    }
                    EXPECT_TRUE(exit.killedBy(signalNumber)) << describe(exit);
                    EXPECT_EQ(directory.read("TNC.INI"), settingsBefore);
                    EXPECT_EQ(directory.read("MORVIK.BAT"), "old\r\n");
                    EXPECT_EQ(directory.names(), (std::set<std::string>{"MORVIK.BAT", "TNC.INI"}));
                }
            }
        }
    }
}

// Every signal that ends the run, right after the temporary file of
// MORVIK.BAT is created: nothing is left beside the old files.
TEST(FileReplacement, EverySignalThatEndsTheRunLeavesNoTemporaryFile) {
    leaveNoCoreFiles();
    for (const int signalNumber : endingSignals()) {
        SCOPED_TRACE(signalNumber);
        TempDir directory;
        directory.write("TNC.INI", kValidSettingsFile);
        directory.write("MORVIK.BAT", "old\r\n");
        const ExitInfo exit =
            runPiped(morvikIn(directory, signalAfterCreatingTemporaryFile(signalNumber)),
                     PipedInput::bytes(""))
                .exit;
        if (!kBuiltWithSanitizers ||
            (signalNumber != SIGSEGV && signalNumber != SIGBUS && signalNumber != SIGFPE)) {
            EXPECT_TRUE(exit.killedBy(signalNumber)) << describe(exit);
        }
        EXPECT_EQ(directory.read("TNC.INI"), kValidSettingsFile);
        EXPECT_EQ(directory.read("MORVIK.BAT"), "old\r\n");
        EXPECT_EQ(directory.names(), (std::set<std::string>{"MORVIK.BAT", "TNC.INI"}));
    }
}

// A process that has ended and been reaped: its number names no process.
pid_t goneProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        _exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

void makeOlder(const std::string& path, std::chrono::seconds age) {
    const auto then = std::chrono::system_clock::now() - age;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(then.time_since_epoch()).count();
    const std::array<timespec, 2> times{timespec{seconds, 0}, timespec{seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times.data(), AT_SYMLINK_NOFOLLOW);
}

// What a run killed outright left beside MORVIK.BAT is removed by the next
// run that writes it: a temporary file of its name, older than a minute, of
// a process that is gone. Nothing else is touched.
TEST(FileReplacement, AStaleTemporaryFileOfAGoneProcessIsRemovedByTheNextRun) {
    const std::string gone = std::to_string(goneProcess());
    const std::string living = std::to_string(::getpid());
    const struct {
        std::string name;
        std::chrono::seconds age;
        bool directory;
        bool removed;
    } cases[] = {
        {"MORVIK.BAT." + gone + "-3fa09b1c.tmp", 120s, false, true},
        {"MORVIK.BAT." + gone + "-0badcafe.tmp", 3600s * 24 * 30, false, true},
        {"MORVIK.BAT." + gone + "-00c0ffee.tmp", 20s, false, false},
        {"MORVIK.BAT." + living + "-3fa09b1c.tmp", 120s, false, false},
        {"MORVIK.BAT." + gone + "-d1d1d1d1.tmp", 120s, true, false},
        {"MORVIK.BAT." + gone + "-3fa09b1c.tmp.keep", 120s, false, false},
        {"MORVIK.BAT." + gone + ".tmp", 120s, false, false},
        {"TNC.INI." + gone + "-3fa09b1c.tmp", 120s, false, true},
        {"TNC.INI." + living + "-3fa09b1c.tmp", 120s, false, false},
    };
    TempDir directory;
    directory.write("TNC.INI", kValidSettingsFile);
    std::set<std::string> left{"MORVIK.BAT", "TNC.INI"};
    for (const auto& c : cases) {
        if (c.directory) {
            directory.makeDirectory(c.name);
        } else {
            directory.write(c.name, "MORVIK.BAT\r\n");
        }
        makeOlder(directory.file(c.name), c.age);
        if (!c.removed) {
            left.insert(c.name);
        }
    }
    const PipedRun run =
        runPiped(morvikIn(directory, realClockEnvironment()), PipedInput::devNull());
    EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
    EXPECT_EQ(directory.read("MORVIK.BAT"), commandFile(valid(), stampShownIn(run.out)));
    EXPECT_EQ(directory.names(), left);
}

// In a directory that others may write, a symlink of the file's name, put
// there by someone else, is replaced by the new file: its target is never
// written. A dangling link and a link to itself are replaced alike.
TEST(FileReplacement, APlantedSymlinkIsReplacedAndItsTargetLeftAlone) {
    const SetupAnswers answers{"9600", "1"};
    struct Link {
        const char* name;
        // The link's target, from the other directory and the link's path.
        std::string (*target)(const TempDir& elsewhere, const std::string& link);
    };
    const Link links[] = {
        {"to another file",
         [](const TempDir& elsewhere, const std::string&) { return elsewhere.file("precious"); }},
        {"into a missing directory",
         [](const TempDir& elsewhere, const std::string&) { return elsewhere.file("gone/file"); }},
        {"to itself", [](const TempDir&, const std::string& link) { return link; }},
    };
    for (const char* file : {"MORVIK.BAT", "TNC.INI"}) {
        for (const Link& link : links) {
            SCOPED_TRACE(std::string(file) + ", a link " + link.name);
            TempDir directory;
            TempDir elsewhere;
            fs::permissions(directory.path(), fs::perms::all | fs::perms::sticky_bit);
            // Read as a settings file, the target leads to the setup.
            elsewhere.write("precious", "precious\r\n");
            const bool setup = std::string(file) == "TNC.INI";
            if (!setup) {
                directory.write("TNC.INI", kValidSettingsFile);
            }
            fs::create_symlink(link.target(elsewhere, directory.file(file)), directory.file(file));
            const PipedRun run = runPiped(morvikIn(directory, realClockEnvironment()),
                                          PipedInput::bytes(setup ? answers.typed() : ""));
            EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit) << run.out;
            EXPECT_EQ(elsewhere.read("precious"), "precious\r\n");
            EXPECT_EQ(elsewhere.names(), std::set<std::string>{"precious"});
            EXPECT_EQ(fs::symlink_status(directory.file(file)).type(), fs::file_type::regular);
            const Settings settings = setup ? answers.written() : valid();
            EXPECT_EQ(directory.read("TNC.INI"),
                      setup ? settingsFile(settings) : kValidSettingsFile);
            EXPECT_EQ(directory.read("MORVIK.BAT"), commandFile(settings, stampShownIn(run.out)));
        }
    }
}

// The current directory removed while the setup asks its questions: the
// writer cannot create the file there. "File not found" is the reader's
// message; the writer's is an access error.
TEST(FileReplacement, ADeletedCurrentDirectoryIsAnAccessErrorToTheWriter) {
    const SetupAnswers answers{"9600", "1"};
    TempDir directory;
    const std::vector<Command> commands{morvikIn(directory, realClockEnvironment())};
    const Clock::time_point deadline = Clock::now() + 20s;
    ParallelRuns runs(commands);
    ASSERT_TRUE(runs.waitForAll("(Y/N) >", deadline));
    fs::remove(directory.path());
    runs.send({answers.typed()});
    runs.finish(deadline);
    EXPECT_TRUE(runs.exit(0).exitedWith(1)) << describe(runs.exit(0));
    EXPECT_EQ(runs.output(0), std::string(kBanner) + plainSetup(answers.baudRate, answers.comPort) +
                                  failureReport("Path/File access error", "TNC.INI"));
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// The new file has the old file's permission bits; a file that is new has
// the usual ones less the umask.
TEST(FileReplacement, AnOldFilesPermissionBitsAreKept) {
    const mode_t umask = ::umask(0);
    ::umask(umask);
    struct Case {
        const char* file;
        std::optional<mode_t> before;  // none: no file of that name
    };
    const Case cases[] = {
        {"MORVIK.BAT", 0640},         {"MORVIK.BAT", 0604}, {"MORVIK.BAT", 0755},
        {"MORVIK.BAT", std::nullopt}, {"TNC.INI", 0600},    {"TNC.INI", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + (c.before ? std::to_string(*c.before) : "new"));
        TempDir directory;
        const bool setup = std::string(c.file) == "TNC.INI";
        if (setup) {
            if (c.before) {
                directory.write("TNC.INI", kFourLines);
            }
        } else {
            directory.write("TNC.INI", kValidSettingsFile);
            if (c.before) {
                directory.write("MORVIK.BAT", "old\r\n");
            }
        }
        if (c.before) {
            ::chmod(directory.file(c.file).c_str(), *c.before);
        }
        const PipedRun run =
            runPiped(morvikIn(directory, realClockEnvironment()),
                     PipedInput::bytes(setup ? SetupAnswers{"300", "2"}.typed() : ""));
        EXPECT_TRUE(run.exit.exitedWith(0)) << describe(run.exit);
        EXPECT_EQ(modeOf(directory.file(c.file)), c.before ? *c.before : 0666 & ~umask);
        EXPECT_EQ(directory.names(), (std::set<std::string>{"MORVIK.BAT", "TNC.INI"}));
    }
}

// Run as a user without the right to write the file, in a directory that
// user may write: the refusal comes at the open, as "Path/File access error",
// although a new file could have taken the old one's place.
TEST(FileReplacement, AFileTheUserMayNotWriteIsRefusedAtTheOpen) {
    // Root is not stopped by a read-only file: it runs the program as nobody.
    // Any other user is stopped by it already.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && !fs::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "needs setpriv (util-linux) when run as root";
    }
    const SetupAnswers answers{"9600", "1"};
    struct Case {
        const char* file;
        std::string settingsBefore;
        std::string input;
        std::string shown;  // after the banner
    };
    const Case cases[] = {
        {"MORVIK.BAT", std::string(kValidSettingsFile), "",
         failureReport("Path/File access error", "MORVIK.BAT")},
        {"TNC.INI", std::string(kFourLines), answers.typed(),
         plainSetup(answers.baudRate, answers.comPort) +
             failureReport("Path/File access error", "TNC.INI")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir directory;
        fs::permissions(directory.path(), fs::perms::all);
        directory.write("TNC.INI", c.settingsBefore);
        directory.write("MORVIK.BAT", "old\r\n");
        fs::permissions(directory.file(c.file),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // The real clock: libfaketime's shared memory, made by setpriv as
        // root, would be closed to the user.
        Command command = morvikIn(directory, realClockEnvironment());
        if (asRoot) {
            command.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                            MORVIK_BINARY};
        }
        const PipedRun run = runPiped(command, PipedInput::bytes(c.input));
        EXPECT_TRUE(run.exit.exitedWith(1)) << describe(run.exit) << run.err;
        EXPECT_EQ(run.out, std::string(kBanner) + c.shown);
        EXPECT_EQ(directory.read("TNC.INI"), c.settingsBefore);
        EXPECT_EQ(directory.read("MORVIK.BAT"), "old\r\n");
        EXPECT_EQ(directory.names(), (std::set<std::string>{"MORVIK.BAT", "TNC.INI"}));
    }
}

}  // namespace
}  // namespace morvik::test
