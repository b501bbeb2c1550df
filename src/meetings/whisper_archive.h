#pragma once

#include <string>

#include "base/result.h"

namespace kvaro {

/// Puts the programs and libraries of a ZIP archive straight into `folder`, whatever folders the archive has them in.
/// Fails unless the transcriber is among them.
Result<void> unpack_whisper_archive(std::string bytes, const std::string& folder);

}  // namespace kvaro
