#include "vault/file_copy.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "vault/file_ops.h"

namespace kvaro {
namespace {

using platform::is_same_file;

constexpr std::string_view onto_itself = "Failed to copy file: source and destination are the same file";
constexpr std::string_view into_itself = "Failed to copy file: destination is inside the source folder";

/// Where `path` really is, or else its nearest ancestor that exists.
std::string nearest_real_path(const std::string& path) {
    if (auto real = platform::canonical_path(path.empty() ? "." : path))
        return *real;
    return path.empty() ? path : nearest_real_path(platform::parent_path(path));
}

bool lies_within(const std::string& path, const std::string& folder) {
    for (auto place = nearest_real_path(path); !place.empty(); place = platform::parent_path(place)) {
        if (is_same_file(place, folder))
            return true;
    }
    return false;
}

/// `entered` holds the source folders on the way here; meeting one of them again is a link cycle.
Result<void> copy_dir_recursive(const std::string& source, const std::string& dest_parent,
                                std::vector<std::string> entered) {
    const auto name = platform::file_name(source);
    if (name.empty() || !is_valid_utf8(name))
        return fail("Invalid source folder name");
    const auto dest = platform::join_path(dest_parent, name);
    if (is_same_file(source, dest))
        return fail("{}", onto_itself);
    const auto is_source = [&](const std::string& folder) { return is_same_file(folder, source); };
    if (lies_within(dest, source) || std::ranges::any_of(entered, is_source))
        return fail("{}", into_itself);
    entered.push_back(source);

    TRY(create_directory(dest));
    const auto entries = TRY(platform::list_directory(source), "Failed to read directory: {}");
    for (const auto& entry : entries) {
        if (!is_valid_utf8(entry.name))
            return fail("Invalid file name");
        const auto path = platform::join_path(source, entry.name);
        if (platform::is_directory(path))
            TRY(copy_dir_recursive(path, dest, entered));
        else
            TRY(copy_file_to_vault(path, platform::join_path(dest, entry.name)));
    }
    return {};
}

}  // namespace

Result<void> copy_file_to_vault(const std::string& src, const std::string& dest) {
    TRY(create_missing_parent(dest));
    if (is_same_file(src, dest))
        return fail("{}", onto_itself);
    TRY(platform::copy_file(src, dest), "Failed to copy file: {}");
    return {};
}

Result<void> copy_folder_to_vault(const std::string& src, const std::string& dest_parent) {
    if (!platform::is_directory(src))
        return fail("Source is not a directory");
    return copy_dir_recursive(src, dest_parent, {});
}

}  // namespace kvaro
