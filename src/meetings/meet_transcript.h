#pragma once

#include <string>

namespace kvaro {

class App;
class Dispatcher;

/// In the background: writes transcript.txt beside the two recordings and exports it. Each call ends in one
/// "meet-transcript:complete" event, which also tells of a failure, or that transcription is not set up.
void spawn_meet_transcription_if_configured(App& app, const std::string& system_wav, const std::string& mic_wav);

/// The checks for the transcriber and its models.
void add_transcript_commands(Dispatcher& commands);

}  // namespace kvaro
