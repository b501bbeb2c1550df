#pragma once

#include <string>

namespace kvaro::platform {

/// The operating system and its version, such as "Linux (6.1.0)"; its bare name if the version cannot be had.
std::string describe_system();

}  // namespace kvaro::platform
