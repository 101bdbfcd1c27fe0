// A double of the line to the TNC with a clock of its own: what it is sent is
// noted with the speed it went at, and the answer comes from a function of
// both, in chunks each due some time after the send. Reading moves the clock
// on to the chunk due or to the deadline, so no test waits.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tnc/tnc_line.h"

namespace morvik::test {

struct TncChunk {
    std::chrono::milliseconds after;  // after the send
    std::string bytes{};
    bool stopped = false;   // a signal to stop comes instead of bytes
    std::string failure{};  // the device fails instead
};

class ScriptedTncLine final : public send::TncLine {
  public:
    using Answer = std::function<std::vector<TncChunk>(std::string_view sent, int speed)>;

    explicit ScriptedTncLine(Answer answer, int speed = 9600)
        : answer_(std::move(answer)), speed_(speed) {}

    send::TncSent send(std::string_view bytes) override {
        sent_.emplace_back(std::string(bytes), speed_);
        for (TncChunk& chunk : answer_(bytes, speed_)) {
            due_.emplace_back(now_ + chunk.after, std::move(chunk));
        }
        return sendResult;
    }

    send::TncRead read(Clock::time_point deadline) override {
        ++reads;
        if (due_.empty() || due_.front().first > deadline) {
            now_ = std::max(now_, deadline);
            return {};
        }
        auto [at, chunk] = std::move(due_.front());
        due_.pop_front();
        now_ = std::max(now_, at);
        send::TncRead read{std::move(chunk.bytes), chunk.stopped};
        if (!chunk.failure.empty()) {
            read.failure = SendFailure{std::move(chunk.failure), ""};
        }
        return read;
    }

    // Drops the chunks due by now: what came before and was not read.
    void discardInput() override {
        ++discards;
        while (!due_.empty() && due_.front().first <= now_) {
            due_.pop_front();
        }
    }

    Clock::time_point now() override { return now_; }

    Result<void> setSpeed(int baud) override {
        speed_ = baud;
        return {};
    }

    // What was sent, each with the speed it went at.
    const std::vector<std::pair<std::string, int>>& sent() const { return sent_; }
    int speed() const { return speed_; }
    // How long the conversation took on the double's clock.
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - Clock::time_point{});
    }

    send::TncSent sendResult;  // what every send returns
    int reads = 0;
    int discards = 0;

  private:
    Answer answer_;
    int speed_;
    Clock::time_point now_{};
    std::deque<std::pair<Clock::time_point, TncChunk>> due_;
    std::vector<std::pair<std::string, int>> sent_;
};

// An answer that is the same whatever was sent.
inline ScriptedTncLine::Answer always(std::vector<TncChunk> chunks) {
    return [chunks](std::string_view, int) { return chunks; };
}

}  // namespace morvik::test
