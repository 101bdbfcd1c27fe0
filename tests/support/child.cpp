/*
 * Builds environment lists for child processes and puts their end into words. The lists are taken
 * by value and returned, so the caller's own copy stays unchanged unless moved in.
 */
#include "support/child.h"

#include <string>

namespace morvik::test {

std::vector<std::string> baseEnvironment() {
    return {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=C"};
}

std::vector<std::string> withVariable(std::vector<std::string> env, std::string_view setting) {
    const std::string_view name = setting.substr(0, setting.find('='));
    env = withoutVariable(std::move(env), name);
    env.emplace_back(setting);
    return env;
}

std::vector<std::string> withoutVariable(std::vector<std::string> env, std::string_view name) {
    std::erase_if(env, [name](const std::string& entry) {
        // The length test guards the index, and the '=' test keeps PATHEXT when PATH is removed.
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
               entry[name.size()] == '=';
    });
    return env;
}

std::string describe(const ExitInfo& exit) {
    // Tested first, since a child killed at its deadline did not end by itself.
    if (!exit.finished) {
        return "not finished";
    }
    if (exit.signal != 0) {
        return "signal " + std::to_string(exit.signal);
    }
    return "exit " + std::to_string(exit.exitCode);
}

}  // namespace morvik::test
