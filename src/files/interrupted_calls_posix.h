// A system call interrupted by a signal before it did anything is made
// again: the file layer's calls are never given up for EINTR.
#pragma once

#include <cerrno>

namespace morvik {

template <typename Call>
auto retryOnInterrupt(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

}  // namespace morvik
