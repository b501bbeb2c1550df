#pragma once

#include <string>
#include <vector>

#include "platform/process.h"
#include "support/matchers.h"

namespace kvaro::testing {

/// The exit code, standard output and standard error.
using ScriptOutcome = std::tuple<int, std::string, std::string>;

/// Runs the script of `folder` that the first word names, from the sandbox as the working folder.
inline ScriptOutcome run_script(const std::string& folder, const std::vector<std::string>& words) {
    const auto run =
        MUST(platform::run({.program = folder + "/" + words.front(), .arguments = {words.begin() + 1, words.end()}}));
    return {run.status.code.value_or(-1), run.output, run.error};
}

inline ScriptOutcome prints(const std::string& output) {
    return {0, output, ""};
}

inline ScriptOutcome dies_with(const std::string& message) {
    return {1, "", message + "\n"};
}

}  // namespace kvaro::testing
