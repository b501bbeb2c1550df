#pragma once

#include <string>
#include <string_view>

// These work on the text alone and never look at the disk. Trailing separators and "." do not count as a component.

namespace kvaro::platform {

bool is_absolute(std::string_view path);

/// An absolute `name` replaces `base`, and ".." is kept, so check names that come from outside first.
std::string join_path(std::string_view base, std::string_view name);

template <class... More>
std::string join_path(std::string_view base, std::string_view name, std::string_view next, const More&... more) {
    return join_path(join_path(base, name), next, more...);
}

/// Without ".", doubled or trailing separators, and with ".." applied where it can be. "." when nothing is left.
std::string normalize_path(std::string_view path);

/// Empty for a bare name and for the root.
std::string parent_path(std::string_view path);

/// The last component. Empty for the root, "." and "..".
std::string file_name(std::string_view path);

/// "a.tar" for "a.tar.gz"; ".profile" for ".profile".
std::string file_stem(std::string_view path);

/// "gz" for "a.tar.gz"; empty for ".profile".
std::string extension(std::string_view path);

/// Whether `name` can only mean an entry of the folder that it is joined to.
bool is_single_component(std::string_view name);

}  // namespace kvaro::platform
