#include "tnc/tnc_answer.h"

#include <array>
#include <cstddef>

#include "text/answer_text.h"
#include "text/printable_text.h"

namespace morvik::send {

namespace {

// How many bytes of an answer the shown line holds.
constexpr std::size_t kShownAnswer = 120;

// The bytes split into lines as a terminal would show them: each backspace
// takes back the character before it on its line.
std::vector<std::string> editedLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            if (open) {
                lines.push_back(line);
            }
            line.clear();
            open = false;
        } else if (c == '\b' || c == '\x7f') {
            if (!line.empty()) {
                line.pop_back();
            }
            open = true;
        } else if (c != '\0' && c != '\a') {
            line += c;
            open = true;
        }
    }
    if (open) {
        lines.push_back(line);
    }
    return lines;
}

// The command as the TNC echoes it: without its CR and with its backspaces
// applied.
std::string echoOf(std::string_view sentLine) {
    const std::vector<std::string> lines = editedLines(sentLine);
    return lines.empty() ? std::string() : lines.back();
}

}  // namespace

bool isTncError(std::string_view line) {
    static constexpr std::array<std::string_view, 3> kErrors = {"EH?", "Input ignored",
                                                                "Value out of range"};
    line = withoutBlanks(line);
    for (const std::string_view error : kErrors) {
        if (startsIgnoringCase(line, error)) {
            return true;
        }
    }
    return !line.empty() && line.front() == '?' && !equalIgnoringCase(line, "?clock not set");
}

TncAnswer readTncAnswer(std::string_view bytes, std::string_view sentLine, int referenceYear) {
    TncAnswer answer;
    if (bytes.empty()) {
        return answer;
    }
    const std::string echo = echoOf(sentLine);
    bool unreadable = false;
    std::string joined;
    for (const std::string& line : editedLines(bytes)) {
        answer.lines.push_back(line);
        if (!withoutBlanks(line).empty()) {
            joined += (joined.empty() ? "" : " | ") + std::string(withoutBlanks(line));
        }
        std::string_view rest = withoutBlanks(line);
        while (startsIgnoringCase(rest, kTncPrompt)) {
            answer.prompt = true;
            rest = withoutBlanks(rest.substr(kTncPrompt.size()));
        }
        if (rest.empty()) {
            continue;
        }
        if (!echo.empty() && equalIgnoringCase(rest, withoutBlanks(echo))) {
            answer.echo = true;
        } else if (isTncError(rest)) {
            if (answer.error.empty()) {
                answer.error = printableText(rest);
            }
        } else if (auto clock = readTncClock(rest, referenceYear)) {
            if (!answer.clock) {
                answer.clock = clock;
            }
        } else {
            unreadable = true;
        }
    }
    answer.shown = printableText(joined.empty() ? bytes : std::string_view(joined), kShownAnswer);
    using Kind = TncAnswer::Kind;
    answer.kind = !answer.error.empty()                            ? Kind::Error
                  : answer.clock                                   ? Kind::Clock
                  : unreadable || (!answer.prompt && !answer.echo) ? Kind::Unreadable
                  : answer.prompt                                  ? Kind::Prompt
                                                                   : Kind::Echo;
    return answer;
}

}  // namespace morvik::send
