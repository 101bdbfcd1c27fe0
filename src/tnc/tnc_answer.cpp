#include "tnc/tnc_answer.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "text/answer_text.h"
#include "text/printable_text.h"

namespace morvik::send {

namespace {

// How many bytes of an answer the shown line holds.
constexpr std::size_t kShownAnswer = 120;
// The longest prompt taken as one: a call sign and a few letters.
constexpr std::size_t kLongestPrompt = 16;
// Where the '>' of monitored traffic may lie: after a call sign with its
// SSID ("N0CALL-15").
constexpr std::size_t kLongestCall = 9;

struct EditedLine {
    std::string text;
    std::size_t begin = 0;  // the line's first byte
    std::size_t end = 0;    // its CR or LF, or the end of the bytes
    bool ended = false;     // a CR or LF came after it
};

// The bytes split into lines as a terminal would show them: each backspace
// takes back the character before it on its line.
std::vector<EditedLine> editedLines(std::string_view bytes) {
    std::vector<EditedLine> lines;
    EditedLine line;
    bool open = false;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (!open) {
            line.begin = at;
        }
        if (c == '\r' || c == '\n') {
            if (open) {
                line.end = at;
                line.ended = true;
                lines.push_back(line);
            }
            line = {};
            open = false;
        } else if (c == '\b' || c == '\x7f') {
            if (!line.text.empty()) {
                line.text.pop_back();
            }
            open = true;
        } else if (c != '\0' && c != '\a') {
            line.text += c;
            open = true;
        }
    }
    if (open) {
        line.end = bytes.size();
        lines.push_back(line);
    }
    return lines;
}

// The command as the TNC echoes it: without its CR and with its backspaces
// applied.
std::string echoOf(std::string_view sentLine) {
    const std::vector<EditedLine> lines = editedLines(sentLine);
    return lines.empty() ? std::string() : std::string(withoutBlanks(lines.back().text));
}

bool isCallCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
}

// The line without the prompts before what the TNC or its echo shows on it
// ("cmd:DAY 261225031005", ">DAY 261225031005"): a prompt word up to its
// first ':' or '>'. Sets `prompt` when one was taken off.
std::string_view withoutPrompts(std::string_view line, bool& prompt) {
    for (;;) {
        line = withoutBlanks(line);
        const std::size_t mark = line.find_first_of(":>");
        if (mark == std::string_view::npos || !isTncPrompt(line.substr(0, mark + 1)) ||
            isMonitoredLine(line)) {
            return line;
        }
        prompt = true;
        line.remove_prefix(mark + 1);
    }
}

}  // namespace

bool isTncError(std::string_view line) {
    static constexpr std::array<std::string_view, 5> kErrors = {
        "EH?", "?EH", "?bad", "Input ignored", "Value out of range"};
    line = withoutBlanks(line);
    return std::any_of(kErrors.begin(), kErrors.end(),
                       [line](std::string_view error) { return startsIgnoringCase(line, error); });
}

bool isTncPrompt(std::string_view line) {
    line = withoutBlanks(line);
    return !line.empty() && line.size() <= kLongestPrompt &&
           (line.back() == ':' || line.back() == '>') &&
           std::all_of(line.begin(), line.end() - 1, isCallCharacter);
}

bool isMonitoredLine(std::string_view line) {
    line = withoutBlanks(line);
    const std::size_t arrow = line.find('>');
    if (arrow == 0 || arrow == std::string_view::npos || arrow > kLongestCall ||
        arrow + 1 >= line.size() || !isCallCharacter(line[arrow + 1])) {
        return false;
    }
    for (std::size_t i = 0; i < arrow; ++i) {
        if (!isCallCharacter(line[i])) {
            return false;
        }
    }
    return line.find(':', arrow) != std::string_view::npos;
}

TncAnswer readTncAnswer(std::string_view bytes, std::string_view sentLine, int referenceYear) {
    TncAnswer answer;
    if (bytes.empty()) {
        return answer;
    }
    const std::string echo = echoOf(sentLine);
    const std::vector<EditedLine> lines = editedLines(bytes);
    std::string joined;
    std::size_t start = 0;  // the answer's first line
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view text = withoutBlanks(lines[i].text);
        answer.lines.push_back(lines[i].text);
        if (!text.empty()) {
            joined += (joined.empty() ? "" : " | ") + std::string(text);
        }
        bool prompt = false;
        if (!answer.echo && !echo.empty() &&
            equalIgnoringCase(withoutPrompts(text, prompt), echo)) {
            answer.echo = true;
            start = i + 1;
        }
    }
    bool first = true;     // the line right after the command
    bool payload = false;  // the text line of monitored traffic comes next
    bool unreadable = false;
    for (std::size_t i = start; i < lines.size(); ++i) {
        const std::string_view text = withoutBlanks(lines[i].text);
        if (payload) {
            payload = false;
            continue;
        }
        if (isMonitoredLine(text)) {
            payload = text.back() == ':';
            continue;
        }
        if (isTncPrompt(text)) {
            answer.prompt = true;
            continue;
        }
        const std::string_view rest = withoutPrompts(text, answer.prompt);
        if (rest.empty() || (!echo.empty() && equalIgnoringCase(rest, echo))) {
            continue;
        }
        const bool right = first;
        first = false;
        if (isTncError(rest)) {
            if (right) {
                answer.error = printableText(rest);
            } else {
                unreadable = true;
            }
        } else if (auto clock = readTncClock(rest, referenceYear); clock && !answer.clock) {
            answer.clock = clock;
            answer.clockBegin = lines[i].begin;
            answer.clockEnd = lines[i].end;
        } else {
            unreadable = true;
        }
    }
    answer.shown = printableText(joined.empty() ? bytes : std::string_view(joined), kShownAnswer);
    using Kind = TncAnswer::Kind;
    const bool blank = joined.empty() && bytes.find_first_not_of("\r\n") == std::string::npos;
    answer.kind = !answer.error.empty() ? Kind::Error
                  : answer.clock        ? Kind::Clock
                  : unreadable          ? Kind::Unreadable
                  : answer.prompt       ? Kind::Prompt
                  : answer.echo         ? Kind::Echo
                  : blank               ? Kind::LineEnd
                                        : Kind::Unreadable;
    return answer;
}

bool onlyEchoSoFar(std::string_view bytes, std::string_view sentLine) {
    const std::vector<EditedLine> lines = editedLines(bytes);
    if (lines.empty()) {
        return true;
    }
    const std::string echo = echoOf(sentLine);
    if (lines.size() > 1 || echo.empty()) {
        return false;
    }
    bool prompt = false;
    const std::string_view text = withoutPrompts(lines.front().text, prompt);
    return lines.front().ended ? equalIgnoringCase(text, echo) : startsIgnoringCase(echo, text);
}

bool endsInPrompt(std::string_view bytes) {
    const std::vector<EditedLine> lines = editedLines(bytes);
    return !lines.empty() && !lines.back().ended && isTncPrompt(lines.back().text);
}

}  // namespace morvik::send
