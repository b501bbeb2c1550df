#pragma once

#include <string>

#include "base/result.h"

// Both follow links, create missing folders and replace files of the same name.

namespace kvaro {

Result<void> copy_file_to_vault(const std::string& src, const std::string& dest);

/// Copies `src`, under its own name, into `dest_parent`. Refused at once when its files together do not fit; a copy
/// that fails takes away the files and folders that it made, and puts back what those that it replaced held.
Result<void> copy_folder_to_vault(const std::string& src, const std::string& dest_parent);

}  // namespace kvaro
