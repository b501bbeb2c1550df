#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/result.h"

// The chat agent reaches a cloud vault through bash scripts in the vault's mirror folder. In the source tree they share
// code by `source common.sh`; as written out, each stands alone.

namespace kvaro {

struct HelperScript {
    std::string_view name;
    std::string_view text;
};

struct ShellVariable {
    std::string_view name;
    std::string_view value;
};

/// The variables, what all services' scripts have in common, and then one service's `common` text.
std::string helper_prelude(std::initializer_list<ShellVariable> variables, std::string_view common);

/// Writes the script with `prelude` in place of its `source common.sh`.
Result<void> save_helper_script(const std::string& folder, const HelperScript& script, std::string_view prelude);

}  // namespace kvaro
