// The service's command lines, read from the unit and run as the unit runs
// them: in its state directory with the administrator's TNC.INI bound into
// it read-only, no input, the variables of the unit and the defaults file,
// not as root (as nobody, in the device's group, when the tests run as
// root), against a simulated TNC on a pseudo-terminal; the note after a
// failed run, and the journal's stream, which gets no bell.
#include <grp.h>
#include <sys/stat.h>
#include <sys/timex.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/child.h"
#include "support/simulated_tnc_posix.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {
namespace {

using namespace std::chrono_literals;

struct ServiceUnit {
    std::map<std::string, std::string> settings;     // the last value of each key
    std::vector<std::string> environment;            // Environment=, unquoted
    std::vector<std::vector<std::string>> commands;  // ExecStart=, split at blanks
    std::vector<std::string> stopPost;               // ExecStopPost=, split at blanks
};

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> found;
    for (std::string word; in >> word;) {
        found.push_back(word);
    }
    return found;
}

ServiceUnit readUnit(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    ServiceUnit unit;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || line[0] == '[' || equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        if (key == "ExecStart") {
            unit.commands.push_back(words(value));
        } else if (key == "ExecStopPost") {
            unit.stopPost = words(value);
        } else if (key == "Environment") {
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            unit.environment.push_back(value);
        } else {
            unit.settings[key] = value;
        }
    }
    return unit;
}

// A command line as systemd expands it: $NAME becomes the variable's words.
std::vector<std::string> expanded(const std::vector<std::string>& command,
                                  const std::vector<std::string>& env) {
    std::vector<std::string> argv;
    for (const std::string& word : command) {
        if (!word.starts_with("$")) {
            argv.push_back(word);
            continue;
        }
        const std::string prefix = word.substr(1) + "=";
        for (auto setting = env.rbegin(); setting != env.rend(); ++setting) {
            if (setting->starts_with(prefix)) {
                for (const std::string& part : words(setting->substr(prefix.size()))) {
                    argv.push_back(part);
                }
                break;
            }
        }
    }
    return argv;
}

// The variables of the unit's Environment= and then of an EnvironmentFile=,
// as systemd reads one: NAME=value lines, comments and blank lines left out.
std::vector<std::string> serviceEnvironment(const ServiceUnit& unit, const std::string& text) {
    std::vector<std::string> env{
        "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
        "INVOCATION_ID=0123456789abcdef0123456789abcdef"};
    for (const std::string& setting : unit.environment) {
        env = withVariable(env, setting);
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#' && line.find('=') != std::string::npos) {
            env = withVariable(env, line);
        }
    }
    return env;
}

// Where BindReadOnlyPaths= takes the settings from and binds them to.
struct Binding {
    std::string source;
    std::string target;
};

Binding settingsBinding(const ServiceUnit& unit) {
    std::string value = unit.settings.at("BindReadOnlyPaths");
    if (value.starts_with("-")) {
        value.erase(0, 1);  // a missing file is no failure: morvik says so
    }
    const std::size_t colon = value.find(':');
    return {value.substr(0, colon), value.substr(colon + 1)};
}

// A service's run: the unit's working directory with the settings bound
// into it read-only (in a mount namespace of its own as root, else a
// read-only copy), as nobody in the device's group when root.
class ServiceRun {
  public:
    ServiceRun(std::vector<std::string> env, gid_t deviceGroup)
        : env_(std::move(env)), asRoot_(::geteuid() == 0) {
        settings_.write("TNC.INI", kValidSettingsFile);  // COM2
        if (asRoot_) {
            EXPECT_EQ(::chown(state_.path().c_str(), 65534, 65534), 0);
        }
        if (asRoot_ && canBind()) {
            prefix_ = {"/usr/bin/unshare",
                       "--mount",
                       "--propagation",
                       "private",
                       "--",
                       "/bin/sh",
                       "-c",
                       "mount --bind -o ro \"$1\" \"$2\" && shift 2 && exec \"$@\"",
                       "sh",
                       settings_.file("TNC.INI"),
                       state_.file("TNC.INI"),
                       "/usr/bin/setpriv",
                       "--reuid=65534",
                       "--regid=65534",
                       "--groups=" + std::to_string(deviceGroup),
                       "--"};
            state_.write("TNC.INI", "");  // the mount point, as systemd makes it
        } else {
            state_.write("TNC.INI", kValidSettingsFile);
            EXPECT_EQ(::chmod(state_.file("TNC.INI").c_str(), 0444), 0);
            if (asRoot_) {
                prefix_ = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                           "--groups=" + std::to_string(deviceGroup), "--"};
            }
        }
    }

    // Whether this process may make a mount namespace of its own.
    static bool canBind() {
        const PipedRun probe = runPiped(
            Command{{"/usr/bin/unshare", "--mount", "--propagation", "private", "--", "/bin/true"},
                    baseEnvironment(),
                    {}},
            PipedInput::devNull(), 10s);
        return probe.exit.exitedWith(0);
    }

    PipedRun run(const std::vector<std::string>& command,
                 const std::vector<std::string>& extra = {}) {
        std::vector<std::string> env = env_;
        for (const std::string& setting : extra) {
            env = withVariable(env, setting);
        }
        std::vector<std::string> argv = prefix_;
        const std::vector<std::string> line = expanded(command, env);
        argv.insert(argv.end(), line.begin(), line.end());
        return runPiped(Command{argv, env, state_.path()}, PipedInput::devNull(), 30s);
    }

    TempDir& state() { return state_; }
    [[nodiscard]] bool asRoot() const { return asRoot_; }

  private:
    std::vector<std::string> env_;
    bool asRoot_;
    TempDir settings_;  // /etc/morvik
    TempDir state_;     // /var/lib/morvik
    std::vector<std::string> prefix_;
};

bool clockSynchronized() {
    // With modes zeroed, adjtimex changes nothing and needs no privilege, so this works for an
    // ordinary user.
    timex state{};
    return ::adjtimex(&state) != TIME_ERROR && (state.status & STA_UNSYNC) == 0;
}

// What the service needs to run as nobody when the tests run as root.
const group* deviceGroupOf(const ServiceUnit& unit) {
    const group* found = ::getgrnam(unit.settings.at("SupplementaryGroups").c_str());
    if (::geteuid() == 0 && (found == nullptr || !std::filesystem::exists("/usr/bin/setpriv"))) {
        return nullptr;
    }
    return found;
}

TEST(Service, RunsMorvikThenSendsToTheDeviceOfTheDefaultsFileAsNoRoot) {
    const ServiceUnit unit = readUnit(MORVIK_SERVICE_UNIT);
    EXPECT_EQ(unit.settings.at("Type"), "oneshot");
    EXPECT_EQ(unit.settings.at("StateDirectory"), "morvik");
    EXPECT_EQ(unit.settings.at("WorkingDirectory"), "/var/lib/morvik");
    EXPECT_EQ(unit.settings.at("DynamicUser"), "yes");
    EXPECT_EQ(unit.settings.count("User"), 0u);
    // After the clock's synchronization, without pulling it in.
    EXPECT_EQ(unit.settings.at("After"), "time-sync.target");
    EXPECT_EQ(unit.settings.count("Wants"), 0u);
    EXPECT_EQ(unit.settings.count("Requires"), 0u);
    // The administrator's settings, read-only in the service's own directory.
    const Binding binding = settingsBinding(unit);
    EXPECT_TRUE(binding.source.ends_with("etc/morvik/TNC.INI")) << binding.source;
    EXPECT_EQ(binding.target, "/var/lib/morvik/TNC.INI");
    ASSERT_EQ(unit.commands.size(), 2u);
    EXPECT_EQ(unit.commands[0], std::vector<std::string>{MORVIK_BINARY});
    EXPECT_EQ(unit.commands[1],
              (std::vector<std::string>{MORVIK_SEND_BINARY, "$MORVIK_SEND_OPTIONS"}));

    const group* deviceGroup = deviceGroupOf(unit);
    if (::geteuid() == 0 && deviceGroup == nullptr) {
        GTEST_SKIP() << "as root this needs setpriv (util-linux) and the group "
                     << unit.settings.at("SupplementaryGroups");
    }

    // The device line as the defaults file takes it, the options the unit's.
    SimulatedTnc tnc;
    const std::vector<std::string> env =
        serviceEnvironment(unit, "# the TNC\nMORVIK_COM2=" + tnc.path() + "\n");
    EXPECT_EQ(expanded(unit.commands[1], env),
              (std::vector<std::string>{MORVIK_SEND_BINARY, "--require-sync", "--verify"}));
    ServiceRun service(env, deviceGroup != nullptr ? deviceGroup->gr_gid : 0);
    if (service.asRoot()) {
        ASSERT_EQ(::chown(tnc.path().c_str(), 0, deviceGroup->gr_gid), 0);
        ASSERT_EQ(::chmod(tnc.path().c_str(), 0660), 0);
    }

    const PipedRun morvik = service.run(unit.commands[0]);
    ASSERT_TRUE(morvik.exit.exitedWith(0)) << describe(morvik.exit) << morvik.out << morvik.err;
    EXPECT_NE(morvik.out.find("Sending Command:  DAY "), std::string::npos) << morvik.out;
    const std::string commandFile = service.state().read("MORVIK.BAT").value_or("missing");
    ASSERT_TRUE(commandFile.starts_with(": MORVIK.BAT\r\n")) << commandFile;
    if (service.asRoot()) {
        struct stat written {};
        ASSERT_EQ(::stat(service.state().file("MORVIK.BAT").c_str(), &written), 0);
        EXPECT_EQ(written.st_uid, 65534u);
    }

    const PipedRun send = service.run(unit.commands[1]);
    if (!clockSynchronized()) {
        // Declined, with its reason for the journal, and nothing sent.
        EXPECT_TRUE(send.exit.exitedWith(1)) << describe(send.exit) << send.out << send.err;
        EXPECT_NE(send.err.find("not synchronized"), std::string::npos) << send.err;
        // What the administrator does about it.
        EXPECT_NE(send.err.find("(systemd-time-wait-sync.service, chrony-wait.service); a "
                                "station without a network sets MORVIK_SEND_OPTIONS=--verify in "
                                "/etc/default/morvik; nothing sent"),
                  std::string::npos)
            << send.err;
        EXPECT_EQ(tnc.received().find("DAY "), std::string::npos) << tnc.received();
        return;
    }
    EXPECT_TRUE(send.exit.exitedWith(0)) << describe(send.exit) << send.out << send.err;
    EXPECT_NE(tnc.received().find("\b\b\b\b\bDAY "), std::string::npos) << tnc.received();
    const std::vector<TncCommandLine> lines = tnc.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const TncCommandLine& line) {
        return line.text == "DAY";
    })) << tnc.received();
}

// A station without a network drops --require-sync in the defaults file; a
// device that is not there says which variable named it.
TEST(Service, TheDefaultsFileReplacesTheOptionsAndAMissingDeviceSaysWhereItsNameCameFrom) {
    const ServiceUnit unit = readUnit(MORVIK_SERVICE_UNIT);
    const group* deviceGroup = deviceGroupOf(unit);
    if (::geteuid() == 0 && deviceGroup == nullptr) {
        GTEST_SKIP() << "as root this needs setpriv (util-linux) and the group "
                     << unit.settings.at("SupplementaryGroups");
    }
    // A name that the service's user may look up and find missing.
    const std::string absent = "/tmp/morvik-test-no-such-directory/ttyUSB9";
    const std::vector<std::string> env =
        serviceEnvironment(unit, "MORVIK_COM2=" + absent + "\nMORVIK_SEND_OPTIONS=--verify\n");
    EXPECT_EQ(expanded(unit.commands[1], env),
              (std::vector<std::string>{MORVIK_SEND_BINARY, "--verify"}));
    ServiceRun service(env, deviceGroup != nullptr ? deviceGroup->gr_gid : 0);
    const PipedRun morvik = service.run(unit.commands[0]);
    ASSERT_TRUE(morvik.exit.exitedWith(0)) << describe(morvik.exit) << morvik.out << morvik.err;
    const PipedRun send = service.run(unit.commands[1]);
    EXPECT_TRUE(send.exit.exitedWith(1)) << describe(send.exit) << send.out << send.err;
    EXPECT_NE(send.err.find("morvik-send: MORVIK_COM2=" + absent +
                            ": No such file or directory: check the device name and that the "
                            "adapter is plugged in; nothing sent\n"),
              std::string::npos)
        << send.err;

    // A device of another group: under systemd the remedy is the service's.
    const group* other = ::getgrnam("uucp");
    if (!service.asRoot() || other == nullptr || other->gr_gid == deviceGroup->gr_gid) {
        return;
    }
    SimulatedTnc tnc;
    ASSERT_EQ(::chown(tnc.path().c_str(), 0, other->gr_gid), 0);
    ASSERT_EQ(::chmod(tnc.path().c_str(), 0660), 0);
    const PipedRun refused = service.run(unit.commands[1], {"MORVIK_COM2=" + tnc.path()});
    EXPECT_TRUE(refused.exit.exitedWith(1)) << describe(refused.exit) << refused.err;
    EXPECT_NE(refused.err.find("Permission denied: " + tnc.path() +
                               " is root:uucp 0660: add SupplementaryGroups=uucp with systemctl "
                               "edit morvik-send.service; nothing sent\n"),
              std::string::npos)
        << refused.err;
}

// systemd restarts a failed run every RestartSec= until StartLimitBurst=
// runs have been made within StartLimitIntervalSec=; the note after each run
// says when the next one is, from the same figures.
TEST(Service, AFailedRunIsTriedAgainEveryFiveMinutesForAnHourAndTheJournalSaysWhen) {
    const ServiceUnit unit = readUnit(MORVIK_SERVICE_UNIT);
    EXPECT_EQ(unit.settings.at("Restart"), "on-failure");
    EXPECT_EQ(unit.settings.at("RestartSec"), "5min");
    EXPECT_EQ(unit.settings.at("StartLimitBurst"), "13");
    EXPECT_EQ(unit.settings.at("StartLimitIntervalSec"), "70min");  // 12 waits of 5, and slack
    EXPECT_EQ(unit.settings.at("RestartPreventExitStatus"), "2");
    ASSERT_EQ(unit.stopPost.size(), 3u);
    EXPECT_EQ(unit.stopPost[1], "5");
    EXPECT_EQ(unit.stopPost[2], "13");

    TempDir state;
    const auto after = [&](const std::string& result, const std::string& status) {
        std::vector<std::string> env = baseEnvironment();
        env = withVariable(env, "SERVICE_RESULT=" + result);
        env = withVariable(env, "EXIT_CODE=exited");
        env = withVariable(env, "EXIT_STATUS=" + status);
        const PipedRun note =
            runPiped(Command{unit.stopPost, env, state.path()}, PipedInput::devNull(), 10s);
        EXPECT_TRUE(note.exit.exitedWith(0)) << describe(note.exit) << note.err;
        return note.out;
    };
    const std::regex nextTry("Tried again at [0-2][0-9]:[0-5][0-9]:[0-5][0-9], run 2 of 13\\.\n");
    EXPECT_TRUE(std::regex_match(after("exit-code", "1"), nextTry));
    EXPECT_EQ(after("success", "0"), "");  // a success starts the count again
    EXPECT_TRUE(std::regex_match(after("exit-code", "1"), nextTry));
    for (int run = 3; run <= 13; ++run) {
        const std::string note = after("exit-code", "1");
        EXPECT_NE(note.find("run " + std::to_string(run) + " of 13."), std::string::npos) << note;
    }
    EXPECT_EQ(after("exit-code", "1"),
              "Failed 13 times in a row: not tried again before the timer's next run.\n");
    EXPECT_TRUE(std::regex_match(after("exit-code", "1"), nextTry));
    // A count older than the 13 tries and their waits is another day's.
    EXPECT_TRUE(std::regex_match(after("exit-code", "1"), std::regex(".*run 3 of 13\\.\n")));
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(71);
    std::filesystem::last_write_time(state.file("failed-runs"), longAgo);
    EXPECT_TRUE(std::regex_match(after("exit-code", "1"), nextTry));
    EXPECT_EQ(after("exit-code", "2"),
              "Not tried again: correct what was refused, then start morvik-send.service.\n");
    EXPECT_FALSE(state.read("failed-runs").has_value());
}

// systemd names the journal's stream in JOURNAL_STREAM: there morvik's
// text comes without the bell, which would hide the line as binary data.
TEST(Service, TheJournalsStreamGetsTheTextWithoutTheBell) {
    const ServiceUnit unit = readUnit(MORVIK_SERVICE_UNIT);
    // The stream's device and inode, as systemd gives them, for the output
    // of the command that follows.
    const std::string asJournal =
        "exec 3>&1; JOURNAL_STREAM=$(stat -L -c %d:%i /dev/fd/3) exec \"$@\"";
    for (const bool journal : {false, true}) {
        SCOPED_TRACE(journal ? "the journal's stream" : "a pipe");
        TempDir state;  // no TNC.INI: the setup, and no answer
        std::vector<std::string> argv = unit.commands[0];
        if (journal) {
            argv.insert(argv.begin(), {"/bin/sh", "-c", asJournal, "sh"});
        }
        const PipedRun morvik =
            runPiped(Command{argv, baseEnvironment(), state.path()}, PipedInput::devNull(), 30s);
        EXPECT_TRUE(morvik.exit.exitedWith(1)) << describe(morvik.exit);
        EXPECT_NE(morvik.out.find("Configuration file not found.\r\n"), std::string::npos)
            << morvik.out;
        EXPECT_EQ(morvik.out.find('\a') == std::string::npos, journal) << morvik.out;
    }
}

}  // namespace
}  // namespace morvik::test
