/*
 * Takes apart and joins paths as text alone, without asking the file system. So ".." cancels the
 * name before it even where that name is a symbolic link. Most questions about the last name go
 * through file_name, which first drops trailing slashes and "/." endings.
 */
#include "platform/paths.h"

#include <vector>

#include "base/text.h"

namespace kvaro::platform {
namespace {

constexpr auto npos = std::string_view::npos;

std::string_view without_empty_tail(std::string_view path) {
    // One character at a time: "a/./" becomes "a/.", "a/" and then "a". The size check keeps the
    // root "/".
    while (path.size() > 1 && (path.ends_with('/') || path.ends_with("/.")))
        path.remove_suffix(1);
    return path;
}

/// A leading dot marks a hidden file, not an extension.
std::size_t extension_dot(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot == 0 ? npos : dot;
}

}  // namespace

bool is_absolute(std::string_view path) {
    return path.starts_with('/');
}

std::string join_path(std::string_view base, std::string_view name) {
    // An absolute name replaces the base altogether.
    if (base.empty() || is_absolute(name))
        return std::string(name);
    std::string path;
    path.reserve(base.size() + 1 + name.size());
    return std::move(path.append(base).append(base.ends_with('/') ? "" : "/").append(name));
}

std::string normalize_path(std::string_view path) {
    std::vector<std::string_view> kept;
    for (const std::string_view name : split(path, '/')) {
        if (name.empty() || name == ".")
            continue;
        // A relative path keeps the ".." that it cannot cancel, so "a/../../b" gives "../b"; at
        // the root it is dropped, so "/../b" gives "/b".
        if (name == ".." && !kept.empty() && kept.back() != "..")
            kept.pop_back();
        else if (name != ".." || !is_absolute(path))
            kept.push_back(name);
    }
    if (is_absolute(path))
        return "/" + join(kept, "/");
    return kept.empty() ? "." : join(kept, "/");
}

std::string parent_path(std::string_view path) {
    path = without_empty_tail(path);
    const auto slash = path.rfind('/');
    if (slash == npos || path == "/")
        return {};
    // The slash is kept at first so that "/a" gives "/" and not an empty path; "a/b" still ends up
    // as "a".
    return std::string(without_empty_tail(path.substr(0, slash + 1)));
}

std::string file_name(std::string_view path) {
    path = without_empty_tail(path);
    // Without a slash, npos + 1 wraps to 0 and takes the whole path.
    const auto name = path.substr(path.rfind('/') + 1);
    return name == "." || name == ".." ? std::string() : std::string(name);
}

std::string file_stem(std::string_view path) {
    const auto name = file_name(path);
    return name.substr(0, extension_dot(name));
}

std::string extension(std::string_view path) {
    const auto name = file_name(path);
    const auto dot = extension_dot(name);
    return dot == npos ? std::string() : name.substr(dot + 1);
}

bool is_single_component(std::string_view name) {
    // Comparing with file_name rules out "a/b", "a/", "." and ".." in one go.
    return !name.empty() && !name.contains('\0') && file_name(name) == name;
}

}  // namespace kvaro::platform
