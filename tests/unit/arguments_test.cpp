/*
 * Calls answerArguments with lists of command-line arguments and checks the answer that takes the
 * place of a normal run: an exit status and the text for standard output and standard error. An
 * empty optional means that the run goes ahead. The lists hold the arguments alone, without the
 * program's name.
 */
#include "run/arguments.h"
#include "support/transcripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvik {
namespace {

TEST(ArgumentsTest, NoArgumentsLetTheRunGoAhead) {
    EXPECT_FALSE(answerArguments({}).has_value());
}

TEST(ArgumentsTest, HelpAndVersionAnswerOnStandardOutput) {
    const std::vector<const char*> help{"--help"};
    const auto helpAnswer = answerArguments(help);
    // Has to be an ASSERT: the lines below read through the optional, which is undefined when it
    // is empty.
    ASSERT_TRUE(helpAnswer.has_value());
    EXPECT_EQ(helpAnswer->exitStatus, 0);
    EXPECT_EQ(helpAnswer->err, "");
    EXPECT_TRUE(helpAnswer->out.starts_with("Usage: morvik\n")) << helpAnswer->out;
    EXPECT_TRUE(helpAnswer->out.ends_with(test::helpEnd(MORVIK_MAINTAINER))) << helpAnswer->out;
    // Each platform's help names its manual and the way to send the line.
#ifdef _WIN32
    const auto parts = {"TNC.INI", "MORVIK.BAT",     "morvik-send.exe", "SETCLOCK",
                        "TNC.DOC", "current folder", "--version"};
    // The space in "man " lets words such as "manual" and "many" pass while a reference to a man
    // page is still found.
    for (const char* absent : {"man ", "directory", "POSIX", "Linux"}) {
        EXPECT_EQ(helpAnswer->out.find(absent), std::string::npos) << absent;
    }
#else
    const auto parts = {"TNC.INI", "MORVIK.BAT", "morvik-send", "man morvik", "--version"};
#endif
    for (const char* part : parts) {
        EXPECT_NE(helpAnswer->out.find(part), std::string::npos) << part;
    }
    // The switches of Windows and DOS programs give the same help.
    for (const char* windowsHelp : {"/?", "-?"}) {
        const std::vector<const char*> arguments{windowsHelp};
        const auto answer = answerArguments(arguments);
        ASSERT_TRUE(answer.has_value()) << windowsHelp;
        EXPECT_EQ(answer->exitStatus, 0) << windowsHelp;
        // Compared with the whole text of --help, so the parts checked above need no second check
        // for these switches.
        EXPECT_EQ(answer->out, helpAnswer->out) << windowsHelp;
        EXPECT_EQ(answer->err, "") << windowsHelp;
    }

    const std::vector<const char*> version{"--version"};
    const auto versionAnswer = answerArguments(version);
    ASSERT_TRUE(versionAnswer.has_value());
    EXPECT_EQ(versionAnswer->exitStatus, 0);
    EXPECT_EQ(versionAnswer->out, test::versionNotice("morvik", MORVIK_VERSION_TEXT));
    EXPECT_EQ(versionAnswer->err, "");
}

TEST(ArgumentsTest, AnythingElseIsOneLineOnStandardErrorAndStatus2) {
    // Near misses: an argument is matched whole and in its exact case, and a switch that is right
    // by itself is refused as soon as a second argument follows, even another right one.
    const std::vector<std::vector<const char*>> cases{{"-h"},
                                                      {"help"},
                                                      {""},
                                                      {"--HELP"},
                                                      {"--help", "--version"},
                                                      {"--version", "x"},
                                                      {"-"},
                                                      {"--help="},
                                                      {"/?", "x"},
                                                      {"/h"},
                                                      {"?"}};
    for (const auto& arguments : cases) {
        const auto answer = answerArguments(arguments);
        // The messages print arguments[0], so each case in the table needs at least one element;
        // an empty string counts as one.
        ASSERT_TRUE(answer.has_value()) << arguments[0];
        EXPECT_EQ(answer->exitStatus, 2) << arguments[0];
        EXPECT_EQ(answer->out, "") << arguments[0];
        // The same line for all the cases: it does not repeat what was typed.
        EXPECT_EQ(answer->err, "morvik: no arguments are taken; see morvik --help\n");
    }
}

}  // namespace
}  // namespace morvik
