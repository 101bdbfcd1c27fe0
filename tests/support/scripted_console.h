// A console for tests: records everything written as a transcript, with
// colour changes as "{15}", "{4}", "{14}", and answers lines from a script.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "failure/failure.h"
#include "program/run_ends.h"

namespace morvik::test {

class ScriptedConsole : public Console {
  public:
    // An answer that stands for the break key.
    static constexpr std::string_view kBreak = "\x03";

    explicit ScriptedConsole(std::vector<std::string> answers = {})
        : answers_(answers.begin(), answers.end()) {}

    void setColour(Colour colour) override {
        transcript += "{" + std::to_string(static_cast<int>(colour)) + "}";
    }
    void writeText(std::string_view text) override { transcript += text; }
    std::string readLine(std::string_view prompt) override {
        writeText(prompt);
        if (answers_.empty()) {
            fail("Input past end of file", "standard input");
        }
        std::string answer = std::move(answers_.front());
        answers_.pop_front();
        if (answer == kBreak) {
            answers_.clear();
            writeText("*Break*");
            throw BreakKey{};
        }
        transcript += answer;
        writeLine();
        return answer;
    }
    bool isInteractive() const override { return interactive; }
    void waitForKey() override { transcript += "{key}"; }

    std::size_t answersLeft() const { return answers_.size(); }

    std::string transcript;
    bool interactive = false;

  private:
    std::deque<std::string> answers_;
};

}  // namespace morvik::test
