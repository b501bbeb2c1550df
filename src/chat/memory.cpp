/*
 * Joins the notes of the memory folder into one text, with the index first and a blank line
 * between the parts. The folder and its index are created on the first call, so later calls find
 * both in place.
 */
#include "chat/memory.h"

#include <vector>

#include "app/dispatcher.h"
#include "base/text.h"
#include "chat/store_support.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace kvaro {
namespace {

constexpr std::string_view index_name = "MEMORY.md";
const std::string index_heading = "# Memory Index\n";

// A file that cannot be read counts as empty, so one bad note is left out and does not fail the
// whole call.
std::string trimmed_text(const std::string& path) {
    return std::string(trim(platform::read_text(path).value_or("")));
}

}  // namespace

Result<std::optional<std::string>> read_global_memory() {
    const auto folder =
        platform::join_path(TRY(platform::kvaro_home_folder(), "Failed to create .kvaro dir: {}"), "memory");
    if (!platform::exists(folder))
        TRY(platform::create_directories(folder), "Failed to create memory directory: {}");

    const auto index_path = platform::join_path(folder, index_name);
    // This returns before the other notes are looked at; if there are any, the next call picks
    // them up.
    if (!platform::exists(index_path)) {
        TRY(platform::save_file(index_path, index_heading + "\n"), "Failed to create MEMORY.md: {}");
        return std::nullopt;
    }

    std::vector<std::string> texts;
    if (const auto index = trimmed_text(index_path); !index.empty())
        texts.push_back(index_heading + index);
    for (const auto& name : entry_names(folder)) {
        // The index already stands at the front.
        if (!name.ends_with(".md") || name == index_name)
            continue;
        if (auto item = trimmed_text(platform::join_path(folder, name)); !item.empty())
            texts.push_back(std::move(item));
    }
    if (texts.empty())
        return std::nullopt;
    return join(texts, "\n\n");
}

void add_memory_commands(Dispatcher& commands) {
    commands.sync("read_global_memory", read_global_memory);
}

}  // namespace kvaro
