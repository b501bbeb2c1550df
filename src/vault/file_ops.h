#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "vault/records.h"

// Paths are used as given: nothing here confines them to the vault.

namespace kvaro {

Result<std::string> read_file(const std::string& path);
Result<std::string> read_file_base64(const std::string& path);

/// Creates missing folders. A failure leaves the old content.
Result<void> write_file(const std::string& path, const std::string& content);
/// `write_file`, and the stamp of what it wrote.
Result<std::string> write_file_stamped(const std::string& path, const std::string& content);
/// Replaces the characters `from` to `to`, counted in UTF-16 code units as the page counts them, with `text`, only
/// while the file keeps `stamp`, and gives the stamp of what it wrote. A long note's save then carries only its edit.
Result<std::string> patch_file(const std::string& path, const std::string& stamp, std::uint64_t from, std::uint64_t to,
                               const std::string& text);

/// Changes with each write to the file, whoever writes: while it stays, the file holds what it held, and a long note
/// need not be read to be compared. A writer that keeps the file's size, works in place and comes within the same tick
/// of the clock as the last write goes unseen.
Result<std::string> file_stamp(const std::string& path);
Result<void> write_file_base64(const std::string& path, const std::string& content_base64);

/// Never replaces anything.
Result<void> create_file(const std::string& path, const std::optional<std::string>& content);
Result<void> create_directory(const std::string& path);
Result<void> create_missing_parent(const std::string& path);

/// Also takes a folder, with all it holds. Of a link, only the link goes.
Result<void> delete_file(const std::string& path);
/// A missing folder is no failure.
Result<void> delete_directory(const std::string& path);

/// Replaces a file at `new_path`.
Result<void> rename_file(const std::string& old_path, const std::string& new_path);

Result<FileEntry> get_file_info(const std::string& path);

/// Takes Base64, and gives the path of a new temporary file.
Result<std::string> save_clipboard_image(const std::string& image_data);

std::string get_os_info();

}  // namespace kvaro
