#pragma once

#include <string>

#include "support/sandbox.h"

namespace kvaro::testing {

inline std::string crontab_path() {
    return sandbox_path("crontab");
}

/// Puts a `crontab` on PATH that keeps its table in `crontab_path()`. Every sandbox begins with it.
inline void install_fake_crontab() {
    install_program("crontab", "table='" + crontab_path() + R"sh('
case $1 in
-l) [ -e "$table" ] || { echo "no crontab for you" >&2; exit 1; }; cat "$table" ;;
-) cat >"$table.new" && mv "$table.new" "$table" ;;
esac
)sh");
}

}  // namespace kvaro::testing
