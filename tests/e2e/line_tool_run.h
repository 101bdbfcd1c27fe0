// Runs of the line tool (line_tool.cpp), which reads lines through the
// system console and reports each as "line:" and its bytes in hex.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/child.h"
#include "support/hex.h"

namespace morvik::test {

inline std::string lineReport(std::string_view line) {
    return "line:" + test::hexOf(line) + "\r\n";
}

inline Command lineTool(std::vector<std::string> arguments = {},
                        std::vector<std::string> env = withVariable(baseEnvironment(),
                                                                    "TERM=xterm")) {
    arguments.insert(arguments.begin(), MORVIK_LINE_TOOL);
    return Command{std::move(arguments), std::move(env), {}};
}

}  // namespace morvik::test
