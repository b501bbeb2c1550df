#pragma once

#include <string>

#include "base/result.h"

// Both follow links, create missing folders and replace files of the same name.

namespace kvaro {

Result<void> copy_file_to_vault(const std::string& src, const std::string& dest);

/// Copies `src`, under its own name, into `dest_parent`. What was copied before a failure stays.
Result<void> copy_folder_to_vault(const std::string& src, const std::string& dest_parent);

}  // namespace kvaro
