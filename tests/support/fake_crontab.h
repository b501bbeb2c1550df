#pragma once

#include <string>

#include "support/sandbox.h"

namespace kvaro::testing {

inline std::string crontab_path() {
    return sandbox_path("crontab");
}

/// Puts scripts/sandbox-crontab on PATH, which keeps its table in `crontab_path()`. Every sandbox begins with it.
void install_fake_crontab();

}  // namespace kvaro::testing
