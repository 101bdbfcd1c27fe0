// The one failure trap of a run.
#pragma once

#include "failure/failure.h"

namespace morvik {

class ErrorTrap {
  public:
    enum class State { Unarmed, Armed, Handling };
    enum class Action { Setup, Report };

    [[nodiscard]] State state() const { return state_; }

    // The run is ending or the setup has been entered: from now on every
    // failure is reported.
    void enterHandling() { state_ = State::Handling; }
    // Decides what a failure leads to. An armed trap sends a failure of the
    // settings reader into the setup and moves to Handling; everything else is
    // reported.
    Action onFailure(const Failure& failure);

  private:
    friend void armErrorTrap(ErrorTrap& trap);

    State state_ = State::Unarmed;
};

// Unarmed becomes Armed; Armed and Handling stay as they are. The only way
// to arm the trap.
void armErrorTrap(ErrorTrap& trap);

}  // namespace morvik
