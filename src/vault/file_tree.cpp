/*
 * Lists a single folder level, or searches a tree for names, and returns either result as nodes in
 * listing order. Both listings go through one routine and differ only in the names they skip. The
 * search goes depth first from the workspace and passes one shared state down the recursion, with
 * the matches so far and the folders already entered. A folder that cannot be read is an error for
 * a listing, while the search passes over it and goes on.
 */
#include "vault/file_tree.h"

#include <algorithm>
#include <optional>
#include <set>

#include "base/cancellation.h"
#include "base/function_ref.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "vault/listing_order.h"

namespace kvaro {
namespace {

using platform::DirectoryEntry;
using platform::FileKind;

constexpr std::uint64_t default_search_limit = 20;
// The workspace itself is depth 0, so the depths 0 to 5 are read, which makes six levels.
constexpr int max_search_depth = 5;

bool is_hidden(std::string_view name) {
    return name.starts_with('.');
}

// Works by prefix, so "targets" counts as well. The search may still report such a folder by name,
// but does not enter it.
bool holds_build_products(std::string_view folder_name) {
    return folder_name.starts_with("node_modules") || folder_name.starts_with("target");
}

/// Only a link costs a look at the disk.
bool is_folder(const std::string& parent, const DirectoryEntry& entry) {
    if (entry.kind == FileKind::Link)
        return platform::is_directory(platform::join_path(parent, entry.name));
    return entry.kind == FileKind::Directory;
}

// The node carries name and path as valid UTF-8, while the disk is asked with the entry's name as
// it was read.
FileTreeNode make_node(const std::string& parent, const DirectoryEntry& entry) {
    return {
        .name = to_valid_utf8(entry.name),
        .path = to_valid_utf8(platform::join_path(parent, entry.name)),
        .is_dir = is_folder(parent, entry),
    };
}

Result<std::vector<FileTreeNode>> list_folder(const std::string& path, FunctionRef<bool(std::string_view)> skips) {
    if (!platform::exists(path))
        return fail("Path does not exist: {}", path);
    if (!platform::is_directory(path))
        return fail("Path is not a directory: {}", path);
    const auto entries = TRY(platform::list_directory(path), "Failed to read directory: {}");
    std::vector<FileTreeNode> nodes;
    for (const DirectoryEntry& entry : entries) {
        // Skipping comes first, so a link with a skipped name costs no look at the disk.
        if (!skips(entry.name))
            nodes.push_back(make_node(path, entry));
    }
    return in_listing_order(std::move(nodes), &FileTreeNode::is_dir);
}

// One search has one of these, handed by reference to each level, so that the limit and the
// visited folders hold for the whole walk.
struct Search {
    std::string lower_query;
    std::uint64_t limit = 0;
    std::vector<FileTreeNode> found;
    /// The vault as given and where it really is, to tell where a link leads.
    std::string workspace;
    std::string real_workspace;
    // Holds identities and not paths, because links can lead to one folder under several paths.
    std::set<platform::FileIdentity> visited;

    // With a limit of 0 this is true from the start, and no folder is read.
    bool is_full() const { return found.size() >= limit; }
    // `lower_query` has to be in lower case already, as only the name is converted here.
    bool matches(std::string_view name) const { return to_lower(to_valid_utf8(name)).contains(lower_query); }
};

/// Where a link to a folder leads, spelt from the vault as given; none if that is outside the vault.
std::optional<std::string> place_in_vault(const Search& search, const std::string& link) {
    const auto real = platform::canonical_path(link);
    if (!real)
        return std::nullopt;
    if (*real == search.real_workspace)
        return search.workspace;
    const std::string& root = search.real_workspace;
    // The closing slash keeps neighbours out. With the root "/a/vault", a link to "/a/vault2/x" is
    // refused, while "/a/vault/x/y" becomes "x/y" below the workspace as given.
    const std::string prefix = root.ends_with('/') ? root : root + '/';
    if (!real->starts_with(prefix))
        return std::nullopt;
    return platform::join_path(search.workspace, std::string_view(*real).substr(prefix.size()));
}

/// Each folder is walked once, by its real place in the vault: a link that leads out of it is not followed, and one
/// that leads back (to "..", to ".") finds its folder walked already.
void search_walk(Search& search, const std::string& folder, int depth) {
    if (depth > max_search_depth || search.is_full() || stop_requested())
        return;
    const auto info = platform::file_info(folder);
    // `insert` both asks and marks: it tells whether the folder is new, and does so before the
    // entries are read, so links further down already find it there.
    if (!info || !search.visited.insert(info->identity).second)
        return;
    const auto entries = platform::list_directory(folder);
    if (!entries)
        return;
    for (const DirectoryEntry& entry : *entries) {
        if (is_hidden(entry.name))
            continue;
        if (search.matches(entry.name))
            search.found.push_back(make_node(folder, entry));
        const std::string path = platform::join_path(folder, entry.name);
        if (entry.kind == FileKind::Directory && !holds_build_products(entry.name)) {
            search_walk(search, path, depth + 1);
        } else if (entry.kind == FileKind::Link && !holds_build_products(entry.name) && platform::is_directory(path)) {
            if (const auto place = place_in_vault(search, path))
                search_walk(search, *place, depth + 1);
        }
        // The entry or the folders below it may have filled the list. Without this check the loop
        // would go on adding past the limit.
        if (search.is_full())
            return;
    }
}

}  // namespace

Result<std::vector<FileTreeNode>> read_directory(const std::string& path) {
    return list_folder(path, [](std::string_view name) { return is_hidden(name); });
}

Result<std::vector<FileTreeNode>> git_read_directory(const std::string& dir_path) {
    return list_folder(dir_path,
                       [](std::string_view name) { return name == ".git" || platform::is_scratch_name(name); });
}

std::vector<FileTreeNode> search_files(const std::string& workspace, const std::string& query,
                                       std::optional<std::uint64_t> limit) {
    // If the workspace cannot be resolved, its given spelling stands in for its real path.
    Search search{.lower_query = to_lower(query),
                  .limit = limit.value_or(default_search_limit),
                  .workspace = workspace,
                  .real_workspace = platform::canonical_path(workspace).value_or(workspace)};
    search_walk(search, workspace, 0);
    // Sorting comes after the walk, so the limit keeps the first matches met, not the first in
    // listing order.
    return in_listing_order(std::move(search.found), &FileTreeNode::is_dir);
}

}  // namespace kvaro
