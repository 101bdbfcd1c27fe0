/*
 * A trap leads to the setup at most once: it must be armed first, and answering Setup moves it to
 * Handling, which arming leaves alone.
 */
#include "program/error_trap.h"

namespace morvik {

void armErrorTrap(ErrorTrap& trap) {
    if (trap.state_ == ErrorTrap::State::Unarmed) {
        trap.state_ = ErrorTrap::State::Armed;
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
