#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

// Failures read like "Permission denied (os error 13)" and carry their code. A path that holds NUL always fails.

namespace kvaro::platform {

enum class FileKind { File, Directory, Link, Other };

/// Equal for two paths that lead to the same file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    auto operator<=>(const FileIdentity&) const = default;
};

struct FileInfo {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modified;
    FileIdentity identity;
};

struct DirectoryEntry {
    std::string name;
    /// Of the entry itself: a link to a folder is a Link.
    FileKind kind = FileKind::Other;

    bool operator==(const DirectoryEntry&) const = default;
};

/// Who may use a file once it is written. All but Keep also apply to a file that was there before.
enum class Access {
    Keep,            ///< As it was; a new file gets the user's default.
    Private,         ///< The user alone, for secrets.
    PrivateProgram,  ///< The user alone, who may also run it.
    Program,         ///< Anyone may run it.
};

enum class Links {
    Follow,  ///< Save to where a link leads, even if nothing is there yet.
    Refuse,  ///< Fail on a symbolic link, and leave the other names of a hard-linked file their old content.
};

Result<std::string> read_file(const std::string& path);

/// A file read piece by piece, as its reader asks, so that one of any size takes little room; a pipe or device fails
/// at once, as for read_file.
class FileReader {
public:
    static Result<FileReader> open(const std::string& path);

    FileReader(FileReader&&) noexcept;
    FileReader& operator=(FileReader&&) noexcept;
    ~FileReader();

    /// Good until the next call; empty at the end.
    Result<std::string_view> next_piece();

private:
    struct State;
    explicit FileReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

/// Like read_file, but fails unless the content is UTF-8.
Result<std::string> read_text(const std::string& path);

/// The one way to save a file: a scratch file beside it is flushed and renamed over it, so a failure leaves the old
/// content. Only what cannot be replaced (a hard-linked file, a file in a read-only folder) is written in place. A
/// pipe, socket or device fails at once, as it does for read_file. The folder must exist.
Result<void> save_file(const std::string& path, std::string_view content, Access access = Access::Keep,
                       Links links = Links::Follow);
/// save_file, telling what it wrote as the handle it wrote through saw it before the file took its name. What another
/// program puts there meanwhile never matches it: another file is another inode.
Result<FileInfo> save_file_described(const std::string& path, std::string_view content, Access access = Access::Keep,
                                     Links links = Links::Follow);

/// save_file for content that arrives in parts. Nothing changes unless it is committed.
class FileSaver {
public:
    static Result<FileSaver> create(const std::string& path, Access access = Access::Keep, Links links = Links::Follow);

    FileSaver(FileSaver&&) noexcept;
    FileSaver& operator=(FileSaver&&) noexcept;
    ~FileSaver();

    Result<void> append(std::string_view content);
    /// Call once. Fails if any append did. Tells what was written, as save_file_described does.
    Result<FileInfo> commit();

private:
    struct State;
    explicit FileSaver(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

/// Whether a file name is that of a save in progress, which listings, watchers and git pass over. One that a crash
/// left behind is removed at the first save in its folder after we start.
bool is_scratch_name(std::string_view name);
/// Removes the scratch files in `folder` that a crash left behind, and none of a save in progress.
void sweep_scratch_files(const std::string& folder);

/// Appears whole or not at all: a scratch file beside it is flushed and linked to the name. Fails with
/// `std::errc::file_exists` if anything has that name, even a dangling link.
Result<void> create_new_file(const std::string& path, std::string_view content = {}, Access access = Access::Keep);

/// Makes `path` a symbolic link to `target`. Fails if anything has that name.
Result<void> create_link(const std::string& path, const std::string& target);

/// Follows links, as do exists, is_directory and is_file.
Result<FileInfo> file_info(const std::string& path);
/// Describes a link itself.
Result<FileInfo> link_info(const std::string& path);

bool exists(const std::string& path);
bool is_directory(const std::string& path);
bool is_file(const std::string& path);

/// Whether both exist and lead to one file or folder.
bool is_same_file(const std::string& left, const std::string& right);

/// In no particular order, without "." and "..".
Result<std::vector<DirectoryEntry>> list_directory(const std::string& path);

/// Also creates missing parents. A folder that exists, or an empty path, is no failure.
Result<void> create_directories(const std::string& path);

Result<void> remove_file(const std::string& path);

/// Removes a file, or a folder with all it holds. Links are removed, never followed.
Result<void> remove_tree(const std::string& path);

/// Like remove_tree, but fails unless `path` leads to a folder.
Result<void> remove_directory_tree(const std::string& path);

/// Saves the content of the regular file `from` as `to`. A new file gets the permissions of `from`.
Result<void> copy_file(const std::string& from, const std::string& to);

/// Fails with `std::errc::no_space_on_device`, as "WHAT SIZE, and only … are free", when `size` bytes would not fit on
/// the disk where `path` is or would be; passes where the system cannot tell.
Result<void> check_room_for(const std::string& path, std::uint64_t size, std::string_view what);

/// Replaces a file at `to`.
Result<void> rename_path(const std::string& from, const std::string& to);

/// The absolute path without links, "." or "..". It must exist.
Result<std::string> canonical_path(const std::string& path);

}  // namespace kvaro::platform
