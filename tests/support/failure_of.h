// The failure an operation ends in, for tests of the file layers.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "failure/failure.h"

namespace morvik::test {

// The Failure the operation throws; a failure of the test, and an empty
// Failure, when it throws none.
inline Failure failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure";
    return Failure{};
}

}  // namespace morvik::test
