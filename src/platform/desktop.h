#pragma once

#include <string>

#include "base/result.h"

// These hand something to the program that the user's desktop has for it, and do not wait for that program.

namespace kvaro::platform {

/// Takes any scheme, so check a URL that comes from outside first.
Result<void> open_url(const std::string& url);

/// A file or folder that exists.
Result<void> open_path(const std::string& path);

/// Shows the folder that holds `path` in the file manager.
Result<void> reveal_path(const std::string& path);

}  // namespace kvaro::platform
