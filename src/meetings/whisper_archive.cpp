/*
 * Unpacks a ZIP archive held in memory into one flat folder, keeping only programs, shared
 * libraries and the links among them. Entries are taken in archive order: each is judged by its
 * bare name and kind, read whole, and handed to the helper that writes a file or makes a link. An
 * error or a stop request ends the work at once, and what was written before it stays in the
 * folder.
 */
#include "meetings/whisper_archive.h"

#include "base/cancellation.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/zip.h"

namespace kvaro {
namespace {

// Entry names come here already cut after their last slash or backslash, so the backslash test
// matters for link targets.
bool is_bare_name(std::string_view name) {
    return platform::is_single_component(name) && !name.contains('\\');
}

bool is_transcriber(std::string_view name) {
    const std::string lowered = to_lower(name);
    return lowered == "whisper-cli" || lowered == "main";
}

/// "libggml.so", "libggml.so.0" or "libggml.so.0.9.4".
bool is_library(std::string_view name) {
    const std::string lowered = to_lower(name);
    // "libggml.so.0.9.4" leaves "0.9.4", which is all digits and dots and passes; "libggml.so.txt"
    // leaves "txt" and does not.
    const auto versioned = split_once(lowered, ".so.");
    return lowered.ends_with(".so") || (versioned && !versioned->second.empty() &&
                                        versioned->second.find_first_not_of("0123456789.") == std::string_view::npos);
}

/// A link that has the name already is replaced, never written through.
Result<void> write_entry(const std::string& path, platform::FileKind kind, const std::string& content) {
    // A link needs its name free, and a link in the way must go before a file is saved. A file
    // over a file is left to `save_file`.
    const auto present = platform::link_info(path);
    if (present && (kind == platform::FileKind::Link || present->kind == platform::FileKind::Link))
        TRY(platform::remove_file(path));
    if (kind == platform::FileKind::Link)
        return platform::create_link(path, content);
    return platform::save_file(path, content, platform::Access::Program, platform::Links::Refuse);
}

}  // namespace

Result<void> unpack_whisper_archive(std::string bytes, const std::string& folder) {
    const auto archive = TRY(platform::ZipArchive::create(std::move(bytes)), "Failed to open zip: {}");
    bool has_transcriber = false;
    for (std::size_t index = 0; index < archive.entry_count(); ++index) {
        if (stop_requested())
            return cancelled();
        const auto entry = TRY(archive.entry(index), "Zip entry error: {}");
        // Without a separator `find_last_of` gives npos, and npos + 1 wraps to 0, so the whole
        // name is kept. "build/bin/whisper-cli" becomes "whisper-cli".
        const std::string name = entry.name.substr(entry.name.find_last_of("/\\") + 1);
        const bool is_wanted = entry.is_executable || is_transcriber(name) || is_library(name);
        if (!is_wanted || !is_bare_name(name) || entry.kind == platform::FileKind::Directory)
            continue;

        const std::string content = TRY(archive.read(index), "Failed to read zip entry {}: {}", entry.name);
        // The content of a link is its target. One that names a folder would not fit the flat
        // layout, so only links to a neighbour are made.
        if (entry.kind == platform::FileKind::Link && !is_bare_name(content))
            continue;
        const std::string path = platform::join_path(folder, name);
        TRY(write_entry(path, entry.kind, content), "Failed to write {}: {}", path);
        // Set only after the write, so a transcriber entry that was skipped above does not count.
        has_transcriber |= is_transcriber(name);
    }
    if (!has_transcriber)
        return fail("whisper-cli not found inside the downloaded zip.");
    return {};
}

}  // namespace kvaro
