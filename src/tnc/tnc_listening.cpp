#include "tnc/tnc_listening.h"

#include <algorithm>

#include "text/answer_text.h"

namespace morvik::send {

namespace {

// Whether the bytes end in the prompt, perhaps followed by blanks.
bool endsInPrompt(std::string_view bytes) {
    bytes = withoutBlanks(bytes);
    return bytes.size() >= kTncPrompt.size() &&
           equalIgnoringCase(bytes.substr(bytes.size() - kTncPrompt.size()), kTncPrompt);
}

}  // namespace

Heard listenToTnc(TncLine& line, std::chrono::milliseconds bound) {
    Heard heard;
    const TncLine::Clock::time_point end = line.now() + bound;
    while (true) {
        TncLine::Clock::time_point deadline = end;
        if (!heard.bytes.empty()) {
            deadline = std::min(deadline, heard.lastByteAt + kQuietTime);
        }
        if (line.now() >= deadline) {
            return heard;
        }
        TncRead read = line.read(deadline);
        if (read.stopped || read.failure) {
            heard.stopped = read.stopped;
            heard.failure = std::move(read.failure);
            return heard;
        }
        if (!read.bytes.empty()) {
            heard.bytes += read.bytes;
            heard.lastByteAt = line.now();
            if (endsInPrompt(heard.bytes) || heard.bytes.size() >= kHeardBytes) {
                return heard;
            }
        }
    }
}

std::string answerLine(const TncAnswer& answer) {
    switch (answer.kind) {
        case TncAnswer::Kind::Silent:
            return "no answer from the TNC within " +
                   std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(kListenTime).count()) +
                   " s: it may be off, at another speed, have its echo off, or be in KISS or host "
                   "mode";
        case TncAnswer::Kind::Error:
            return "the TNC refused the command: " + answer.error;
        default:
            return "the TNC answered: " + answer.shown;
    }
}

}  // namespace morvik::send
