/*
 * Moves the state only forward, Unarmed to Armed to Handling, so a second settings reader failure
 * gets Report, not Setup.
 */
#include "run/error_trap.h"

namespace morvik {

void ErrorTrap::arm() {
    if (state_ == State::Unarmed) {
        state_ = State::Armed;
    }
}

ErrorTrap::Action ErrorTrap::onFailure(const Failure& failure) {
    if (state_ == State::Armed && failure.origin == FailureOrigin::SettingsReader) {
        state_ = State::Handling;
        return Action::Setup;
    }
    return Action::Report;
}

}  // namespace morvik
