#include "dropbox/dropbox_paths.h"

#include <fmt/core.h>

#include "base/text.h"

namespace kvaro {
namespace {

std::string_view without_trailing_slashes(std::string_view path) {
    while (path.ends_with('/'))
        path.remove_suffix(1);
    return path;
}

}  // namespace

std::string dropbox_child_path(std::string_view parent, std::string_view name) {
    while (name.starts_with('/'))
        name.remove_prefix(1);
    return fmt::format("{}/{}", without_trailing_slashes(trim(parent)), name);
}

std::string dropbox_parent_path(std::string_view path) {
    path = without_trailing_slashes(path);
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? "" : std::string(path.substr(0, slash));
}

}  // namespace kvaro
