#pragma once

#include <string>
#include <string_view>

// A Dropbox path is separated by "/" on every system, and the root is the empty text.

namespace kvaro {

std::string dropbox_child_path(std::string_view parent, std::string_view name);

/// Empty for an item directly under the root.
std::string dropbox_parent_path(std::string_view path);

}  // namespace kvaro
