#pragma once

#include <cstddef>
#include <string>

namespace kvaro {

/// Fit for secrets.
std::string random_bytes(std::size_t count);

/// A version 4 UUID, in lower case with hyphens.
std::string random_uuid();

}  // namespace kvaro
