#pragma once

#include <string>

#include "support/sandbox.h"

namespace kvaro::testing {

inline std::string crontab_path() {
    return sandbox_path("crontab");
}

/// Puts scripts/sandbox-crontab on PATH, which keeps its table in `crontab_path()`, and a pgrep that finds a cron
/// daemon. Every sandbox begins with them.
void install_fake_crontab();

}  // namespace kvaro::testing
