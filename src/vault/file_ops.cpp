/*
 * Reads, writes, creates, renames and deletes files through the platform layer, wrapping its
 * errors in messages that can name the path. A stamp built from a file's identity, size and
 * modification time ties several functions together: a caller gets one from a read or a write and
 * hands it back with an edit, which goes ahead only while the stamp still matches. Nothing is
 * remembered here between calls, so the caller has to keep the newest stamp. The Base64 forms
 * decode or encode around plain bytes, and the writing functions make the parent folder before
 * they touch the file.
 */
#include "vault/file_ops.h"

#include <algorithm>
#include <bit>

#include "base/ids.h"
#include "base/text.h"
#include "base/utils.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/system.h"

namespace kvaro {
namespace {

Result<std::string> write_temp_file(const std::string& name, std::string_view content) {
    auto path = platform::join_path(TRY(platform::temp_dir()), name);
    TRY(platform::create_new_file(path, content, platform::Access::Private));
    return path;
}

}  // namespace

Result<std::string> read_file(const std::string& path) {
    return TRY(platform::read_text(path), "Failed to read file {}: {}", path);
}

Result<std::string> read_file_base64(const std::string& path) {
    return base64_encode(TRY(platform::read_file(path), "Failed to read file {}: {}", path));
}

Result<void> write_file(const std::string& path, const std::string& content) {
    TRY(create_missing_parent(path));
    TRY(platform::save_file(path, content), "Failed to write file {}: {}", path);
    return {};
}

namespace {

// Device 1, inode 42, size 10 and a time of 5 ticks give "1:42:10:5". Callers compare the whole
// string, so a change in any one part makes a different stamp.
std::string stamp_of(const platform::FileInfo& info) {
    // Our own writes replace the file, so its inode tells them apart even within a tick.
    return fmt::format("{}:{}:{}:{}", info.identity.device, info.identity.inode, info.size,
                       info.modified.time_since_epoch().count());
}

}  // namespace

Result<std::string> write_file_stamped(const std::string& path, const std::string& content) {
    TRY(create_missing_parent(path));
    // Of what we wrote, not of what the path holds a moment later, which another program may already have replaced.
    return stamp_of(TRY(platform::save_file_described(path, content), "Failed to write file {}: {}", path));
}

Result<std::string> file_stamp(const std::string& path) {
    return stamp_of(TRY(platform::file_info(path), "Failed to get metadata of {}: {}", path));
}

namespace {

/// The byte that `units` UTF-16 code units after `start` fall on in valid UTF-8, unless it is within a character.
std::optional<std::size_t> byte_after_units(std::string_view text, std::size_t start, std::uint64_t units) {
    // `start` has to be the first byte of a character, as the width is read from the byte found
    // there. In "aé😀" (1, 2 and 4 bytes), 2 units from 0 end at byte 3 and 4 units at byte 7, but
    // 3 units end inside the pair and give nothing.
    std::size_t at = start;
    while (units > 0 && at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // A character's first byte leads with as many ones as it has bytes, but for ASCII.
        const auto width = static_cast<std::size_t>(std::max(std::countl_one(lead), 1));
        // What UTF-8 writes in four bytes, UTF-16 writes as a pair.
        const std::uint64_t counted = width == 4 ? 2 : 1;
        if (counted > units)
            return std::nullopt;
        units -= counted;
        at += width;
    }
    // Units left over mean that the text ended first. A position just at the end is valid and
    // gives `text.size()`, which lets an edit append.
    return units == 0 ? std::optional(at) : std::nullopt;
}

}  // namespace

Result<std::string> patch_file(const std::string& path, const std::string& stamp, std::uint64_t from, std::uint64_t to,
                               const std::string& text) {
    // Before and after reading, so that what is read is what the stamp was taken of.
    const auto unchanged = [&] {
        // A stamp that cannot be taken, as when the file is gone, counts as a change.
        const auto now = file_stamp(path);
        return now && *now == stamp;
    };
    if (!unchanged())
        return fail("Failed to write file {}: it has changed since it was read", path);
    auto content = TRY(read_file(path));
    if (!unchanged())
        return fail("Failed to write file {}: it has changed since it was read", path);

    // `to - from` is unsigned and would wrap for a reversed range, so that case is turned away
    // here. An empty `start` makes `end` empty too, which is why one check of `end` covers both.
    const auto start = from <= to ? byte_after_units(content, 0, from) : std::nullopt;
    // Counts on from `start` and so walks the text before it just once. In "héllo", 1 to 2 gives
    // the bytes 1 to 3, which takes both bytes of the é.
    const auto end = start ? byte_after_units(content, *start, to - from) : std::nullopt;
    if (!end)
        return fail("Failed to write file {}: the change does not fall between its characters", path);
    // Equal bounds insert without removing anything.
    content.replace(*start, *end - *start, text);
    return write_file_stamped(path, content);
}

Result<void> write_file_base64(const std::string& path, const std::string& content_base64) {
    // Decoding comes before the call, so malformed Base64 fails before any folder or file is made.
    return write_file(path, TRY(base64_decode(content_base64), "Failed to decode base64: {}"));
}

Result<void> create_file(const std::string& path, const std::optional<std::string>& content) {
    if (platform::link_info(path))
        return fail("File already exists: {}", path);
    TRY(create_directory(platform::parent_path(path)));
    TRY(platform::create_new_file(path, content.value_or("")), "Failed to create file {}: {}", path);
    return {};
}

Result<void> create_directory(const std::string& path) {
    TRY(platform::create_directories(path), "Failed to create directory {}: {}", path);
    return {};
}

Result<void> create_missing_parent(const std::string& path) {
    const auto parent = platform::parent_path(path);
    // Whatever stands at the parent's place ends the work here. If it is not a folder, the failure
    // comes from the write that follows.
    if (platform::exists(parent))
        return {};
    return create_directory(parent);
}

Result<void> delete_file(const std::string& path) {
    if (!platform::link_info(path))
        return fail("File does not exist: {}", path);
    if (platform::is_directory(path))
        return delete_directory(path);
    TRY(platform::remove_file(path), "Failed to delete file {}: {}", path);
    return {};
}

Result<void> delete_directory(const std::string& path) {
    if (platform::exists(path))
        TRY(platform::remove_directory_tree(path), "Failed to delete directory {}: {}", path);
    return {};
}

Result<void> rename_file(const std::string& old_path, const std::string& new_path) {
    TRY(platform::rename_path(old_path, new_path), "Failed to rename {} to {}: {}", old_path, new_path);
    return {};
}

Result<FileEntry> get_file_info(const std::string& path) {
    if (!platform::exists(path))
        return fail("File does not exist: {}", path);
    const auto info = TRY(platform::file_info(path), "Failed to get metadata of {}: {}", path);
    // Rounds down to whole seconds. A time before the epoch is negative and is raised to 0 below,
    // since -1 cast to the unsigned field would become a huge number.
    const auto modified = std::chrono::floor<std::chrono::seconds>(info.modified.time_since_epoch());
    return FileEntry{
        .path = path,
        .name = platform::file_name(path),
        .is_dir = info.kind == platform::FileKind::Directory,
        .size = info.size,
        .modified = static_cast<std::uint64_t>(std::max(modified, std::chrono::seconds::zero()).count()),
    };
}

Result<std::string> save_clipboard_image(const std::string& image_data) {
    const auto image = TRY(base64_decode(image_data), "Failed to decode image data: {}");
    // A new random name for each call keeps one pasted image from meeting the file of an earlier
    // one.
    const auto name = fmt::format("kvaro_paste_{}.png", random_uuid());
    return to_valid_utf8(TRY(write_temp_file(name, image), "Failed to write temp image: {}"));
}

std::string get_os_info() {
    return platform::describe_system();
}

}  // namespace kvaro
