/*
 * Drives one trap through its states and checks the action it picks for each failure. A new trap
 * is unarmed; arming it lets a single settings failure lead to setup, and from then on it is
 * handling and reports the same failure. Handling can also be entered directly, without a failure
 * first.
 */
#include "program/error_trap.h"

#include <gtest/gtest.h>

namespace morvik {
namespace {

using State = ErrorTrap::State;
using Action = ErrorTrap::Action;

const Failure kSettingsFailure{"File not found", "TNC.INI", FailureOrigin::SettingsReader};
const Failure kOtherFailure{"Path/File access error", "MORVIK.BAT"};

TEST(ErrorTrapTest, UnarmedReportsEverything) {
    ErrorTrap trap;
    EXPECT_EQ(trap.onFailure(kSettingsFailure), Action::Report);
    EXPECT_EQ(trap.state(), State::Unarmed);
}

TEST(ErrorTrapTest, ArmedSendsOnlySettingsFailureToSetupOnce) {
    ErrorTrap trap;
    armErrorTrap(trap);
    armErrorTrap(trap);
    EXPECT_EQ(trap.state(), State::Armed);
    EXPECT_EQ(trap.onFailure(kOtherFailure), Action::Report);
    EXPECT_EQ(trap.state(), State::Armed);
    EXPECT_EQ(trap.onFailure(kSettingsFailure), Action::Setup);
    EXPECT_EQ(trap.state(), State::Handling);
    armErrorTrap(trap);  // arming again on the second pass leaves it handling
    EXPECT_EQ(trap.state(), State::Handling);
    EXPECT_EQ(trap.onFailure(kSettingsFailure), Action::Report);
}

TEST(ErrorTrapTest, HandlingFromAnyStateReports) {
    for (const bool armed : {false, true}) {
        ErrorTrap trap;
        if (armed) {
            armErrorTrap(trap);
        }
        // Entered without a failure, from Unarmed on the first pass and from Armed on the second;
        // either way the settings failure that follows is reported.
        trap.enterHandling();
        EXPECT_EQ(trap.state(), State::Handling);
        EXPECT_EQ(trap.onFailure(kSettingsFailure), Action::Report);
    }
}

}  // namespace
}  // namespace morvik
