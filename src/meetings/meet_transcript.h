#pragma once

#include <optional>
#include <string>

namespace kvaro {

class App;
class Dispatcher;

/// A complete WAV file, or why there is none or why it ends early.
struct RecordedTrack {
    std::string wav;
    std::optional<std::string> failure;
    /// The failure came during the recording, and the file holds what came before it.
    bool kept_until_failure = false;
};

/// In the background: writes transcript.txt beside the two recordings and exports it. A track that failed is left
/// out, unless it kept what came before the failure, as long as the other one was recorded. Each call ends in one
/// "meet-transcript:complete" event, which names the meeting by its folder's name and also tells of a failure, a track
/// that failed, a transcript without words, or that transcription is not set up.
void spawn_meet_transcription_if_configured(App& app, RecordedTrack system, RecordedTrack mic);

/// The checks for the transcriber and its models.
void add_transcript_commands(Dispatcher& commands);

}  // namespace kvaro
