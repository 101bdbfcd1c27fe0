// A report of morvik-send that keeps what the run showed, and can look at
// the run's state as each piece comes (what the run had done by then).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "send/send_report.h"

namespace morvik::test {

struct RecordedReport final : send::SendReport {
    std::string outText;  // everything for the standard output, in order
    std::string errText;  // everything for the standard error, in order
    // Called with each piece as it comes, when set.
    std::function<void(std::string_view)> seen;

    void out(std::string_view text) override {
        outText += text;
        if (seen) {
            seen(text);
        }
    }
    void err(std::string_view text) override {
        errText += text;
        if (seen) {
            seen(text);
        }
    }
};

}  // namespace morvik::test
