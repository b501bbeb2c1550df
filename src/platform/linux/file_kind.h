#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "base/result.h"
#include "platform/files.h"

namespace kvaro::platform {

/// Refuses all but regular files and folders, so that a pipe, socket or device is neither read nor written. A folder
/// fails with the system's own words.
Result<void> check_kind(mode_t mode);

FileInfo info_of(const struct stat& status);

}  // namespace kvaro::platform
