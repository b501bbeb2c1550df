#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/app.h"
#include "meetings/meet_transcript.h"

// Records what the machine plays and what its microphone hears as system.wav and mic.wav, in a folder made for the
// meeting. A file is called *.wav.part until it is complete. Failures go to the page as "meet-recording:error". A
// device that goes away or is suspended ends its track there, with what was recorded until then, and so does a sound
// server that stops.

namespace kvaro {

/// One file and the thread that writes it. Destroying it ends the thread, which completes the file.
struct RecordingTrack {
    /// Its path is set first, the rest by the thread, so read that only once the thread has ended. On the heap, so that
    /// moving keeps it put.
    std::unique_ptr<RecordedTrack> outcome;
    std::jthread thread;
};

struct ActiveMeetRecording {
    RecordingTrack system;
    RecordingTrack mic;
};

/// Register it before any state that stops the recording as it ends. Quit completes the files but transcribes nothing.
struct MeetRecordingState {
    std::mutex mutex;
    std::optional<ActiveMeetRecording> active;
};

/// Does nothing without a folder. A recording that runs is stopped once the new one has started.
void start_meet_os_recording(App& app, const std::optional<std::string>& recordings_folder,
                             const std::optional<std::string>& event_summary,
                             const std::optional<std::string>& event_id);

/// Completes the files of the recording that runs, if any, and starts their transcription in the background.
///
/// It waits for the disk alone, never for the sound server, and calls nobody back. So it is safe under a lock, on a
/// thread that was told to stop, and during Quit.
void stop_meet_os_recording(App& app);

}  // namespace kvaro
