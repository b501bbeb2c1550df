#include "meetings/session_folder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/log.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kvaro {
namespace {

constexpr std::string_view default_label = "Meeting";
constexpr std::size_t max_summary_characters = 80;
constexpr std::size_t max_event_id_characters = 30;
/// Leaves room for the timestamp within the 255 bytes of a file name.
constexpr std::size_t max_label_bytes = 200;

bool is_unsafe_in_name(char32_t character) {
    const bool is_control = character < 0x20 || (character >= 0x7F && character <= 0x9F);
    return is_control || std::u32string_view(UR"("*/:<>?\|)").contains(character);
}

std::string sanitize_path_segment(std::string_view text, std::size_t max_characters) {
    std::string safe;
    for (const CodePoint character : CodePoints(text))
        append_utf8(safe, is_unsafe_in_name(character.value) ? U'_' : character.value);
    std::string_view segment = cut_to_bytes(first_characters(trim(safe), max_characters), max_label_bytes);
    while (segment.ends_with('.'))
        segment.remove_suffix(1);
    return std::string(segment);
}

std::optional<std::string> create_unused_folder(const std::string& parent, std::string_view label,
                                                std::string_view timestamp) {
    const std::string plain = platform::join_path(parent, fmt::format("{}-{}", label, timestamp));
    std::string folder = plain;
    for (int number = 1; platform::link_info(folder); ++number)
        folder = fmt::format("{}-{}", plain, number);
    if (const auto created = platform::create_directories(folder); !created) {
        log_error("[Kvaro] Failed to create session folder {}: {}", folder, created.error());
        return std::nullopt;
    }
    log_error("[Kvaro] Created session folder: {}", folder);
    return folder;
}

bool holds_meeting(const std::string& folder) {
    return std::ranges::any_of(std::array{system_wav_name, mic_wav_name, transcript_name}, [&](std::string_view name) {
        const std::string path = platform::join_path(folder, name);
        return platform::link_info(path) || platform::link_info(path + std::string(part_suffix));
    });
}

}  // namespace

std::string session_label(std::string_view event_summary, std::string_view event_id) {
    std::string label = sanitize_path_segment(trim(event_summary), max_summary_characters);
    if (label.empty())
        label = sanitize_path_segment(trim(event_id), max_event_id_characters);
    return label.empty() ? std::string(default_label) : label;
}

Result<std::string> create_session_folder(const std::string& recordings_folder, std::string_view label,
                                          std::string_view timestamp) {
    auto folder = create_unused_folder(recordings_folder, label, timestamp);
    if (!folder && label != default_label)
        folder = create_unused_folder(recordings_folder, default_label, timestamp);
    if (!folder && holds_meeting(recordings_folder))
        return fail("not recording over the earlier meeting in {}", recordings_folder);
    return folder.value_or(recordings_folder);
}

}  // namespace kvaro
