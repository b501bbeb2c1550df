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

using platform::DeviceEnd;

struct Track {
    AudioSource source;
    std::string_view name;
    std::string_view label;
    /// As the user knows it.
    std::string_view device;
};

constexpr Track system_track{AudioSource::System, "system", "system loopback", "sound output"};
constexpr Track mic_track{AudioSource::Microphone, "mic", "microphone", "microphone"};

/// Gives how the device ended, if it did before the stop.
Result<std::optional<DeviceEnd>> record_until_stopped(AudioCapture& capture, WavWriter& wav, const Track& track) {
    // One more pass after the stop collects what was still on its way.
    for (bool is_last = false; !is_last;) {
        is_last = stop_requested();
        const std::string samples = TRY(capture.read(), "{} read: {}", track.label);
        TRY(wav.write_pcm16_samples(samples));
        if (const auto end = capture.device_end())
            return end;
    }
    return std::nullopt;
}

std::string describe(DeviceEnd end, const Track& track) {
    switch (end) {
    case DeviceEnd::Gone: return fmt::format("The {} went away during the meeting", track.device);
    case DeviceEnd::Suspended: return fmt::format("The {} was suspended during the meeting", track.device);
    case DeviceEnd::Server: break;
    }
    return "The sound server stopped during the meeting";
}

/// Gives why the file ends before the stop, if it does.
Result<std::optional<std::string>> capture_audio_to_wav(const std::string& part_path, const std::string& final_path,
                                                        const Track& track) {
    auto created = AudioCapture::create(track.source);
    if (!created && created.error().code == std::errc::no_such_device)
        return fail("This computer has no {}", track.device);
    AudioCapture capture = TRY(std::move(created), "{} {}", track.label);
    WavWriter wav = TRY(WavWriter::create(part_path, capture.format()), "{} WAV file: {}", track.label);
    const auto recorded = record_until_stopped(capture, wav, track);
    const auto flushed = wav.flush();
    const std::optional<DeviceEnd> end = TRY(recorded);
    TRY(flushed, "{} finalize wav: {}", track.label);
    TRY(platform::rename_path(part_path, final_path), "rename {} → {}: {}", part_path, final_path);
    if (!end)
        return std::nullopt;
    return describe(*end, track);
}

/// The user should hear of it while the meeting still runs.
void report_failure(const App& app, const std::string& text) {
    log_error("[Kvaro] {}", text);
    app.emit("meet-recording:error", text);
}

void recording_thread(const App& app, const Track& track, RecordedTrack& outcome) {
    auto captured = capture_audio_to_wav(outcome.wav + std::string(part_suffix), outcome.wav, track);
    outcome.kept_until_failure = captured.has_value();
    outcome.failure = captured ? std::move(*captured) : std::move(captured.error().text);
    if (outcome.failure)
        report_failure(app, fmt::format("Meet recording ({}): {}", track.name, *outcome.failure));
}

Result<void> start_track(const App& app, RecordingTrack& recording, const Track& track) {
    try {
        recording.thread =
            start_worker([&app, track, &outcome = *recording.outcome] { recording_thread(app, track, outcome); });
        return {};
    } catch (const std::system_error& error) {
        return fail("failed to spawn {} thread: {}", track.name, error.what());
    }
}

/// What the transcript needs to know of a track whose thread has ended.
RecordedTrack outcome_of(const RecordingTrack& track) {
    return *track.outcome;
}

Result<ActiveMeetRecording> start_recording(const App& app, const std::string& recordings_folder,
                                            const std::string& label) {
    TRY(platform::create_directories(recordings_folder), "cannot create folder {}: {}", recordings_folder);
    const std::string timestamp = format_local(unix_seconds(), "%Y%m%d-%H%M%S");
    const std::string folder = TRY(create_session_folder(recordings_folder, label, timestamp));

    ActiveMeetRecording recording;
    recording.system.outcome = std::make_unique<RecordedTrack>(platform::join_path(folder, system_wav_name));
    recording.mic.outcome = std::make_unique<RecordedTrack>(platform::join_path(folder, mic_wav_name));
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
