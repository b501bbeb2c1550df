#pragma once

#include <string>

#include "base/result.h"

// These hand something to the program that the user's desktop has for it, and watch that program only for a moment:
// one that fails at once is a failure, in a sentence with what it said behind a blank line; one that runs on is left
// to run, as the user's own.

namespace kvaro::platform {

/// Takes any scheme, so check a URL that comes from outside first.
Result<void> open_url(const std::string& url);

/// A file or folder that exists.
Result<void> open_path(const std::string& path);

/// Shows the folder that holds `path` in the file manager.
Result<void> reveal_path(const std::string& path);

}  // namespace kvaro::platform
