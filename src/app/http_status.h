#pragma once

#include <string>

namespace kvaro {

/// A status that is no success, as in "404 Not Found" or "599 <unknown status code>".
std::string describe_status(int status);

}  // namespace kvaro
