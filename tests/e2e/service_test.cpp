// The service's command lines, read from the unit and run as the unit runs
// them: in its state directory with TNC.INI, no input, the device from the
// defaults file, not as root (as nobody, in the device's group, when the
// tests run as root), against a simulated TNC on a pseudo-terminal.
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
#include <sstream>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/simulated_tnc_posix.h"
#include "support/temp_dir.h"
#include "support/transcripts.h"

namespace morvik::test {
namespace {

using namespace std::chrono_literals;

// Reads the commands and settings of the service unit and runs the commands directly, so no
// running systemd is needed. readUnit supplies the command lines, environmentFile the environment,
// and a temporary directory takes the place of the state directory. The first command writes
// MORVIK.BAT there and the second sends from it to the simulated TNC, so their order matters. What
// the second must do depends on the machine: it sends if the kernel calls the clock synchronized
// and declines otherwise.
struct ServiceUnit {
    std::map<std::string, std::string> settings;     // the last value of each key
    std::vector<std::vector<std::string>> commands;  // ExecStart=, split at blanks
};

// Understands part of the unit syntax: sections are not kept apart, so the same key in two of them
// shares one entry, and quotes or % specifiers stay plain text. A file that cannot be opened
// throws, which fails the test.
ServiceUnit readUnit(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    ServiceUnit unit;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find('=');
        // Without the npos check a line with no '=' would give a key and a value that both hold
        // the whole line, as npos + 1 wraps to 0.
        if (line.empty() || line[0] == '#' || line[0] == '[' || equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        // The split is at the first '=', so a value may hold more of them: Environment=A=b gives
        // the value A=b.
        const std::string value = line.substr(equals + 1);
        // A oneshot unit may have several ExecStart= lines, run in file order; in the map a later
        // one would replace the one before.
        if (key == "ExecStart") {
            std::istringstream words(value);
            std::vector<std::string> argv;
            for (std::string word; words >> word;) {
                argv.push_back(word);
            }
            unit.commands.push_back(argv);
        } else {
            unit.settings[key] = value;
        }
    }
    return unit;
}

// The variables of an EnvironmentFile= as systemd reads one: NAME=value
// lines, comments and blank lines left out.
std::vector<std::string> environmentFile(const std::string& text) {
    // The list holds PATH and the file's variables, nothing from the shell that runs the tests. A
    // text of "# x" and "A=b" on two lines gives PATH and A=b.
    std::vector<std::string> env{
        "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"};
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#' && line.find('=') != std::string::npos) {
            env = withVariable(env, line);
        }
    }
    return env;
}

// Searches the help text on standard output; the exit status plays no part, so a program that
// prints no help counts as not knowing the option.
bool sendKnows(const std::string& option) {
    const PipedRun help = runPiped(Command{{MORVIK_SEND_BINARY, "--help"}, baseEnvironment(), {}},
                                   PipedInput::devNull(), 10s);
    return help.out.find(option) != std::string::npos;
}

bool clockSynchronized() {
    // With modes zeroed, adjtimex changes nothing and needs no privilege, so this works for an
    // ordinary user.
    timex state{};
    return ::adjtimex(&state) != TIME_ERROR && (state.status & STA_UNSYNC) == 0;
}

TEST(Service, RunsMorvikThenSendsToTheDeviceOfTheDefaultsFileAsNoRoot) {
    const ServiceUnit unit = readUnit(MORVIK_SERVICE_UNIT);
    // at() throws on a missing key, so a setting dropped from the unit fails the test just as a
    // changed one does.
    EXPECT_EQ(unit.settings.at("Type"), "oneshot");
    EXPECT_EQ(unit.settings.at("StateDirectory"), "morvik");
    EXPECT_EQ(unit.settings.at("WorkingDirectory"), "/var/lib/morvik");
    EXPECT_EQ(unit.settings.at("DynamicUser"), "yes");
    EXPECT_EQ(unit.settings.count("User"), 0u);
    ASSERT_EQ(unit.commands.size(), 2u);
    EXPECT_EQ(unit.commands[0], std::vector<std::string>{MORVIK_BINARY});
    EXPECT_EQ(unit.commands[1].front(), MORVIK_SEND_BINARY);

    const bool asRoot = ::geteuid() == 0;
    // getgrnam returns a pointer to storage that a later group lookup may overwrite, and
    // deviceGroup is used again below: make no other such call in between.
    const group* deviceGroup = ::getgrnam(unit.settings.at("SupplementaryGroups").c_str());
    if (asRoot && (deviceGroup == nullptr || !std::filesystem::exists("/usr/bin/setpriv"))) {
        GTEST_SKIP() << "as root this needs setpriv (util-linux) and the group "
                     << unit.settings.at("SupplementaryGroups");
    }

    // The state directory as the administrator leaves it, and the device
    // line as the defaults file takes it.
    SimulatedTnc tnc;
    TempDir state;
    state.write("TNC.INI", kValidSettingsFile);  // COM2
    const std::vector<std::string> env =
        environmentFile("# the TNC\nMORVIK_COM2=" + tnc.path() + "\n");
    std::vector<std::string> asUser;
    // The directory goes to 65534 so that morvik can write MORVIK.BAT in it. The device goes to
    // root and the group with mode 0660, so that user gets at it through the group alone, as the
    // service does through SupplementaryGroups=.
    if (asRoot) {
        ASSERT_EQ(::chown(state.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(tnc.path().c_str(), 0, deviceGroup->gr_gid), 0);
        ASSERT_EQ(::chmod(tnc.path().c_str(), 0660), 0);
        asUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                  "--groups=" + std::to_string(deviceGroup->gr_gid), "--"};
    }
    // asUser is empty when the tests do not run as root, and the command then runs as the current
    // user.
    const auto run = [&](const std::vector<std::string>& command) {
        std::vector<std::string> argv = asUser;
        argv.insert(argv.end(), command.begin(), command.end());
        return runPiped(Command{argv, env, state.path()}, PipedInput::devNull(), 30s);
    };

    const PipedRun morvik = run(unit.commands[0]);
    ASSERT_TRUE(morvik.exit.exitedWith(0)) << describe(morvik.exit) << morvik.out << morvik.err;
    EXPECT_NE(morvik.out.find("Sending Command:  DAY "), std::string::npos) << morvik.out;
    // A missing file becomes the text "missing", which fails the check below and shows up in its
    // message.
    const std::string commandFile = state.read("MORVIK.BAT").value_or("missing");
    ASSERT_TRUE(commandFile.starts_with(": MORVIK.BAT\r\n")) << commandFile;
    if (asRoot) {
        struct stat written {};
        ASSERT_EQ(::stat(state.file("MORVIK.BAT").c_str(), &written), 0);
        // The owner of the new file shows that morvik really ran as 65534 and not as root.
        EXPECT_EQ(written.st_uid, 65534u);
    }

    // Comes after the checks on morvik, so they have been made even where the rest is skipped.
    for (const char* option : {"--verify", "--require-sync"}) {
        if (!sendKnows(option)) {
            GTEST_SKIP() << "morvik-send --help lists no " << option
                         << " yet: the service's send line cannot run";
        }
    }
    const PipedRun send = run(unit.commands[1]);
    if (!clockSynchronized()) {
        // Declined, with its reason for the journal, and nothing sent.
        EXPECT_TRUE(send.exit.exitedWith(1)) << describe(send.exit) << send.out << send.err;
        EXPECT_NE(send.err.find("not synchronized"), std::string::npos) << send.err;
        EXPECT_EQ(tnc.received().find("DAY "), std::string::npos) << tnc.received();
        return;
    }
    EXPECT_TRUE(send.exit.exitedWith(0)) << describe(send.exit) << send.out << send.err;
    EXPECT_NE(tnc.received().find("\b\b\b\b\bDAY "), std::string::npos) << tnc.received();
    const std::vector<TncCommandLine> lines = tnc.lines();
    // The bare DAY reads the clock back after the set, so it shows that the check of --verify took
    // place.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const TncCommandLine& line) {
        return line.text == "DAY";
    })) << tnc.received();
}

}  // namespace
}  // namespace morvik::test
