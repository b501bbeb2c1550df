#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "context/access.h"

namespace kvaro {

/// The paths or URLs that a plug-in may work on. In a pattern, "*" stands for any text, separators included.
class Scope {
public:
    /// The patterns under `key` in the plug-in's global scope. Without one, nothing is allowed.
    Scope(const AccessTable& table, std::string_view plugin, std::string_view key);

    explicit Scope(std::vector<std::string> allowed) : allowed_(std::move(allowed)) {}

    bool allows(std::string_view text) const;

private:
    std::vector<std::string> allowed_;
    std::vector<std::string> denied_;
};

}  // namespace kvaro
