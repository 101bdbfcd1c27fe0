/*
 * Looks a variable up with getenv; the view borrows the environment's storage, so changing the
 * variable can invalidate it.
 */
#include "console/environment.h"

#include <cstdlib>

namespace morvik {

std::optional<std::string_view> environmentVariable(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): one thread
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string_view(value);
}

}  // namespace morvik
