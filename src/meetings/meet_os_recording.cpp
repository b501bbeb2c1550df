#include "meetings/meet_os_recording.h"

#include <system_error>
#include <utility>

#include "base/cancellation.h"
#include "base/log.h"
#include "base/time.h"
#include "meetings/meet_transcript.h"
#include "meetings/session_folder.h"
#include "meetings/wav_writer.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kvaro {
namespace {

using platform::AudioCapture;
using platform::AudioSource;

struct Track {
    AudioSource source;
    std::string_view name;
    std::string_view label;
};

constexpr Track system_track{AudioSource::System, "system", "system loopback"};
constexpr Track mic_track{AudioSource::Microphone, "mic", "microphone"};

Result<void> record_until_stopped(AudioCapture& capture, WavWriter& wav, const Track& track) {
    // One more pass after the stop collects what was still on its way.
    for (bool is_last = false; !is_last;) {
        is_last = stop_requested();
        const std::string samples = TRY(capture.read(), "{} read: {}", track.label);
        TRY(wav.write_pcm16_samples(samples));
    }
    return {};
}

Result<void> capture_audio_to_wav(const std::string& part_path, const std::string& final_path, const Track& track) {
    AudioCapture capture = TRY(AudioCapture::create(track.source), "{} {}", track.label);
    WavWriter wav = TRY(WavWriter::create(part_path, capture.format()), "{} WAV file: {}", track.label);
    const auto recorded = record_until_stopped(capture, wav, track);
    const auto flushed = wav.flush();
    TRY(recorded);
    TRY(flushed, "{} finalize wav: {}", track.label);
    TRY(platform::rename_path(part_path, final_path), "rename {} → {}: {}", part_path, final_path);
    return {};
}

/// The user should hear of it while the meeting still runs.
void report_failure(const App& app, const std::string& text) {
    log_error("[Kvaro] {}", text);
    app.emit("meet-recording:error", text);
}

void recording_thread(const App& app, const std::string& path, const Track& track,
                      std::optional<std::string>& failure) {
    if (auto captured = capture_audio_to_wav(path + std::string(part_suffix), path, track); !captured) {
        report_failure(app, fmt::format("Meet recording ({}): {}", track.name, captured.error()));
        failure = std::move(captured.error().text);
    }
}

Result<void> start_track(const App& app, RecordingTrack& recording, const Track& track) {
    try {
        recording.thread = start_worker([&app, path = recording.wav, track, &failure = *recording.failure] {
            recording_thread(app, path, track, failure);
        });
        return {};
    } catch (const std::system_error& error) {
        return fail("failed to spawn {} thread: {}", track.name, error.what());
    }
}

/// What the transcript needs to know of a track whose thread has ended.
RecordedTrack outcome_of(const RecordingTrack& track) {
    return {.wav = track.wav, .failure = *track.failure};
}

Result<ActiveMeetRecording> start_recording(const App& app, const std::string& recordings_folder,
                                            const std::string& label) {
    TRY(platform::create_directories(recordings_folder), "cannot create folder {}: {}", recordings_folder);
    const std::string timestamp = format_local(unix_seconds(), "%Y%m%d-%H%M%S");
    const std::string folder = TRY(create_session_folder(recordings_folder, label, timestamp));

    ActiveMeetRecording recording{
        .system = {.wav = platform::join_path(folder, system_wav_name)},
        .mic = {.wav = platform::join_path(folder, mic_wav_name)},
    };
    TRY(start_track(app, recording.system, system_track));
    TRY(start_track(app, recording.mic, mic_track));
    return recording;
}

void finish(App& app, ActiveMeetRecording recording) {
    recording.system.thread.request_stop();
    recording.mic.thread.request_stop();
    recording.system.thread.join();
    recording.mic.thread.join();
    // A track that failed is left out at once, rather than waited for.
    spawn_meet_transcription_if_configured(app, outcome_of(recording.system), outcome_of(recording.mic));
}

}  // namespace

void start_meet_os_recording(App& app, const std::optional<std::string>& recordings_folder,
                             const std::optional<std::string>& event_summary,
                             const std::optional<std::string>& event_id) {
    if (!recordings_folder || recordings_folder->empty())
        return;
    auto& state = app.state<MeetRecordingState>();
    // Held from here, so that two starts cannot choose the same folder.
    const std::scoped_lock lock(state.mutex);
    auto started =
        start_recording(app, *recordings_folder, session_label(event_summary.value_or(""), event_id.value_or("")));
    if (!started)
        return report_failure(app, "Meet recording: " + started.error().text);
    if (auto previous = std::exchange(state.active, std::move(*started)))
        finish(app, std::move(*previous));
}

void stop_meet_os_recording(App& app) {
    auto& state = app.state<MeetRecordingState>();
    const std::scoped_lock lock(state.mutex);
    if (auto recording = std::exchange(state.active, std::nullopt))
        finish(app, std::move(*recording));
}

}  // namespace kvaro
