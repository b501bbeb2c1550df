#include "vault/file_copy.h"

#include <algorithm>
#include <ranges>
#include <vector>

#include "base/ids.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/folders.h"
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

/// What a folder copy makes, found and checked before anything is made.
struct CopyPlan {
    /// Parents first.
    std::vector<std::string> folders;
    /// Each source with its destination.
    std::vector<std::pair<std::string, std::string>> files;
    std::uint64_t bytes = 0;
};

/// `entered` holds the source folders on the way here; meeting one of them again is a link cycle.
Result<void> plan_copy(const std::string& source, const std::string& dest_parent, std::vector<std::string> entered,
                       CopyPlan& plan) {
    const auto name = platform::file_name(source);
    if (name.empty() || !is_valid_utf8(name))
        return fail("Invalid source folder name");
    const auto dest = platform::join_path(dest_parent, name);
    if (is_same_file(source, dest))
        return fail("{}", onto_itself);
    const auto is_source = [&](const std::string& folder) { return is_same_file(folder, source); };
    if (lies_within(dest, source))
        return fail("{}", into_itself);
    if (std::ranges::any_of(entered, is_source))
        return fail(
            "Failed to copy folder: {} holds a link back to a folder that holds it, so its copy would never end",
            source);
    entered.push_back(source);

    plan.folders.push_back(dest);
    auto entries = TRY(platform::list_directory(source), "Failed to read directory {}: {}", source);
    // The same copy goes the same way each time.
    std::ranges::sort(entries, {}, &platform::DirectoryEntry::name);
    for (const auto& entry : entries) {
        if (!is_valid_utf8(entry.name))
            return fail("Invalid file name");
        const auto path = platform::join_path(source, entry.name);
        if (platform::is_directory(path)) {
            TRY(plan_copy(path, dest, entered, plan));
        } else {
            // A file that cannot be read fails when it is copied, which undoes the rest.
            if (const auto info = platform::file_info(path))
                plan.bytes += info->size;
            plan.files.emplace_back(path, platform::join_path(dest, entry.name));
        }
    }
    return {};
}

/// Of `path` and its parents, those that do not exist, deepest last.
std::vector<std::string> missing_folders(const std::string& path) {
    std::vector<std::string> missing;
    for (std::string place = path; !place.empty() && !platform::link_info(place);
         place = platform::parent_path(place)) {
        missing.insert(missing.begin(), place);
        if (platform::parent_path(place) == place)
            break;
    }
    return missing;
}

/// What a copy did, so that a copy that fails can be undone.
struct CopyDone {
    std::vector<std::string> made_files;
    std::vector<std::string> made_folders;
    /// Each file that was replaced, with a copy of what it held.
    std::vector<std::pair<std::string, std::string>> replaced;
    /// Where those copies are kept until the copy has succeeded.
    std::string backup_folder;

    /// Puts back what was replaced, then takes away what was made, newest first. What cannot be put back is left
    /// where it was kept, and the failure says where.
    Error undo(Error failure) {
        bool restored = true;
        for (const auto& [file, backup] : replaced | std::views::reverse)
            restored = platform::copy_file(backup, file) && restored;
        for (const std::string& file : made_files | std::views::reverse)
            std::ignore = platform::remove_file(file);
        for (const std::string& folder : made_folders | std::views::reverse)
            std::ignore = platform::remove_tree(folder);
        if (!restored) {
            failure.text += fmt::format("; what it replaced is kept in {}", backup_folder);
            backup_folder.clear();
        }
        return failure;
    }

    ~CopyDone() {
        if (!backup_folder.empty())
            std::ignore = platform::remove_tree(backup_folder);
    }
};

/// New files come first, so that most failures (a source that cannot be read) come before anything is replaced.
Result<void> copy_planned(const CopyPlan& plan, CopyDone& done) {
    for (const std::string& folder : plan.folders) {
        for (std::string& missing : missing_folders(folder))
            done.made_folders.push_back(std::move(missing));
        TRY(create_directory(folder));
    }
    std::vector<std::pair<std::string, std::string>> replacing;
    for (const auto& [source, dest] : plan.files) {
        if (platform::link_info(dest)) {
            replacing.emplace_back(source, dest);
            continue;
        }
        TRY(copy_file_to_vault(source, dest));
        done.made_files.push_back(dest);
    }
    for (const auto& [source, dest] : replacing) {
        // A link that leads nowhere is made to lead somewhere, as a new file would be.
        if (platform::exists(dest)) {
            if (done.backup_folder.empty())
                done.backup_folder = TRY(platform::private_temp_folder(fmt::format("kvaro-copy-{}", random_uuid())),
                                         "Failed to keep the files the copy replaces: {}");
            auto backup = platform::join_path(done.backup_folder, std::to_string(done.replaced.size()));
            TRY(platform::copy_file(dest, backup), "Failed to keep {} before the copy replaces it: {}", dest);
            done.replaced.emplace_back(dest, std::move(backup));
        }
        TRY(copy_file_to_vault(source, dest));
    }
    return {};
}

}  // namespace

Result<void> copy_file_to_vault(const std::string& src, const std::string& dest) {
    TRY(create_missing_parent(dest));
    if (is_same_file(src, dest))
        return fail("{}", onto_itself);
    TRY(platform::copy_file(src, dest), "Failed to copy {} to {}: {}", src, dest);
    return {};
}

Result<void> copy_folder_to_vault(const std::string& src, const std::string& dest_parent) {
    if (!platform::is_directory(src))
        return fail("Source is not a directory");
    CopyPlan plan;
    TRY(plan_copy(src, dest_parent, {}, plan));
    // File by file, a copy that cannot fit would stop only once the disk is full for every other program.
    TRY(platform::check_room_for(dest_parent, plan.bytes, "The folder's files are"), "Failed to copy folder: {}");
    CopyDone done;
    if (auto copied = copy_planned(plan, done); !copied)
        return fail(done.undo(std::move(copied.error())));
    return {};
}

}  // namespace kvaro
