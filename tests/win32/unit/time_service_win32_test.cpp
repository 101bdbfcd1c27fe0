// What morvik-send says of the PC clock's synchronization on Windows: only
// what Windows tells, and always that the rest cannot be known.
#include <gtest/gtest.h>

#include <string>

#include "send/time_service_win32.h"

namespace morvik::send {
namespace {

// Checks the sentence built from a time service state, first for six fixed states compared word
// for word, then for whatever the machine running the test reports. Both tests rest on this shared
// ending, so a change of its wording in the tested code must be made here too.
constexpr const char* kUnknown = "whether the clock is synchronized cannot be known";

TEST(TimeServiceWin32Test, SaysWhatWindowsTellsAndNoMore) {
    struct Case {
        TimeServiceState state;
        std::string text;
    };
    // The fixed states also pin what is left out: NT5DS comes with the same server as NTP, yet its
    // text names no server, and a stopped service's text omits both. The first literal is wrapped
    // in std::string because two character pointers cannot be joined with +.
    const Case cases[] = {
        {{false, std::nullopt, "", "", ""},
         std::string("this system has no Windows Time service: ") + kUnknown},
        {{true, std::nullopt, "Access is denied (Windows error 5)", "", ""},
         std::string("the Windows Time service cannot be asked (Access is denied (Windows error "
                     "5)): ") +
             kUnknown},
        {{true, false, "", "NTP", "time.windows.com,0x9"},
         std::string("the Windows Time service is not running (another program may keep the "
                     "clock right): ") +
             kUnknown},
        {{true, true, "", "NTP", "time.windows.com,0x9"},
         std::string("the Windows Time service is running, set to synchronize with NTP "
                     "(time.windows.com,0x9); when it last succeeded cannot be read here, so ") +
             kUnknown},
        {{true, true, "", "NT5DS", "time.windows.com,0x9"},
         std::string("the Windows Time service is running, set to synchronize with NT5DS; when "
                     "it last succeeded cannot be read here, so ") +
             kUnknown},
        {{true, true, "", "NoSync", ""},
         std::string("the Windows Time service is running, set not to synchronize; when it "
                     "last succeeded cannot be read here, so ") +
             kUnknown},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ lets the remaining cases run after a mismatch.
        EXPECT_EQ(timeServiceText(c.state), c.text);
    }
}

TEST(TimeServiceWin32Test, TheRealServiceIsDescribedWithoutAClaim) {
    const std::string text = timeServiceText(timeServiceState());
    std::printf("%s\n", text.c_str());
    // The service's state differs between machines, so only the ending can be required.
    EXPECT_TRUE(text.ends_with(kUnknown)) << text;
}

}  // namespace
}  // namespace morvik::send
