#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

// Each recording has a folder of its own, named after the meeting and the time it began.

namespace kvaro {

inline constexpr std::string_view system_wav_name = "system.wav";
inline constexpr std::string_view mic_wav_name = "mic.wav";
inline constexpr std::string_view transcript_name = "transcript.txt";
/// Follows the name of a WAV file that is still being recorded.
inline constexpr std::string_view part_suffix = ".part";

/// The event's summary, else its id, else "Meeting", made safe as the start of a folder's name.
std::string session_label(std::string_view event_summary, std::string_view event_id);

/// Makes "LABEL-TIMESTAMP", numbered if that is taken. Failing that it tries the label "Meeting", and at last settles
/// for `recordings_folder` itself, unless that would overwrite an earlier meeting.
Result<std::string> create_session_folder(const std::string& recordings_folder, std::string_view label,
                                          std::string_view timestamp);

}  // namespace kvaro
