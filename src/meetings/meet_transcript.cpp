#include "meetings/meet_transcript.h"

#include "app/background.h"
#include "app/dispatcher.h"
#include "base/log.h"
#include "base/text.h"
#include "meetings/session_folder.h"
#include "meetings/transcript_export.h"
#include "meetings/whisper_cli.h"
#include "meetings/whisper_models.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "settings/settings.h"

namespace kvaro {
namespace {

constexpr std::string_view separator = "========================================";
/// The only size that has a model for speaker turns to download.
constexpr std::string_view speaker_turn_size = "small";

template <class... Args>
void transcript_log(fmt::format_string<Args...> format, Args&&... args) {
    log_error("[Kvaro Meet Transcript] {}", fmt::format(format, std::forward<Args>(args)...));
}

struct Transcript {
    std::string path;
    bool has_words = false;
    std::optional<std::string> export_error;
};

/// The text of transcript.txt.
struct TranscriptText {
    std::string content;
    bool has_words = false;
};

struct Tracks {
    const RecordedTrack& system;
    const RecordedTrack& mic;
};

/// What one recording is transcribed with.
struct Transcriber {
    std::string program;
    std::string model;
    bool marks_speaker_turns = false;
};

/// Fails with the reason to leave the recording alone.
Result<AppSettings> load_transcription_settings(const App& app) {
    if (!platform::exists(TRY(get_settings_path(app))))
        return fail("Settings file not found");
    AppSettings settings = TRY(load_settings(app));
    if (to_lower(trim(settings.transcript_prep_storage)) != "local")
        return fail("processing is not local");
    if (is_blank(settings.transcript_model_path.value_or("")))
        return fail("no on-device model folder in settings");
    return settings;
}

Result<Transcriber> find_transcriber(const App& app, const AppSettings& settings) {
    const auto model = TRY(whisper_model_file_name(*settings.transcript_model_path, settings.transcript_model_size));
    if (!platform::exists(model.path))
        return fail("Whisper model not found at {} — download the model in Settings or switch tier.", model.path);

    const auto program = find_whisper_cli(app);
    if (!program) {
        transcript_log("❌ whisper-cli not found");
        return fail(
            "whisper.cpp CLI not found. Run scripts/build-whisper, set KVARO_WHISPER_CLI, or install whisper-cli on "
            "PATH.");
    }
    transcript_log("✅ Found whisper-cli: {}", *program);
    return Transcriber{*program, model.path};
}

/// `plain`, unless the user wants the speakers told apart.
Result<Transcriber> system_transcriber(const Transcriber& plain, const AppSettings& settings) {
    if (!settings.meet_system_tinydiarize ||
        !equals_ignoring_ascii_case(trim(settings.transcript_model_size), speaker_turn_size))
        return plain;

    transcript_log("Using tinydiarize mode for system audio");
    const auto model = TRY(tdrz_model_file_name(*settings.transcript_model_path, settings.transcript_model_size));
    if (!platform::exists(model.path)) {
        return fail(
            "Speaker labels: tinydiarize model not found at {}. Add the matching .en-tdrz.bin next to your main "
            "Whisper model, or turn off 'Label speakers on Meet playback' in Settings.",
            model.path);
    }
    return Transcriber{.program = plain.program, .model = model.path, .marks_speaker_turns = true};
}

using Unwatched = std::function<void(const std::string& why)>;

Result<std::string> transcribe(const App& app, const Transcriber& transcriber, std::string_view what,
                               const std::string& wav, const std::string& output_base, Unwatched on_unwatched) {
    const auto& [program, model, marks_speaker_turns] = transcriber;
    if (marks_speaker_turns)
        transcript_log("Running whisper-cli with tinydiarize...");
    else
        transcript_log("Running whisper-cli for {}...", what);
    transcript_log("Command: {} -m {} -f {} {}", program, model, wav, marks_speaker_turns ? "-tdrz -oj -np" : "-otxt");
    transcript_log("Executing whisper command...");

    const WhisperRun run{
        .program = program,
        .stall_limit = std::chrono::seconds(app.deployment().transcriber_stall_seconds),
        // The transcriber tells an unreadable recording better.
        .recording_length = wav_length(wav).value_or(std::chrono::milliseconds{}),
        .on_unwatched = std::move(on_unwatched),
    };
    auto text = (marks_speaker_turns ? run_whisper_cli_tdrz : run_whisper_cli)(run, model, wav, output_base);
    if (text)
        transcript_log("✅ Whisper command completed, output length: {} chars", text->size());
    else
        transcript_log("❌ Whisper command failed: {}", text.error());
    return text;
}

std::string session_stem(const std::string& wav) {
    std::string name = platform::file_name(platform::parent_path(wav));
    return name.empty() ? "meet-transcript" : name;
}

/// The transcriber marks silence with notes such as "[BLANK_AUDIO]" or "(silence)", which are no words.
bool has_words(std::string_view text) {
    int depth = 0;
    for (const char character : text) {
        if (character == '[' || character == '(')
            ++depth;
        else if ((character == ']' || character == ')') && depth > 0)
            --depth;
        else if (depth == 0 && !is_whitespace(static_cast<unsigned char>(character)))
            return true;
    }
    return false;
}

/// Why a track is missing or ends early; nothing for a whole one.
std::string failure_of(const RecordedTrack& track) {
    if (track.failure)
        return *track.failure;
    if (!platform::exists(track.wav))
        return fmt::format("no file was recorded at {}", track.wav);
    return {};
}

/// A track that was not recorded says why in its place.
std::string not_recorded(const RecordedTrack& track) {
    if (track.kept_until_failure && platform::exists(track.wav))
        return {};
    return failure_of(track);
}

Result<TranscriptText> transcribe_both(const App& app, const AppSettings& settings, const Tracks& tracks) {
    const std::string system_failure = not_recorded(tracks.system);
    const std::string mic_failure = not_recorded(tracks.mic);
    if (!system_failure.empty() && !mic_failure.empty())
        return fail("Neither track was recorded. System: {} Microphone: {}", system_failure, mic_failure);
    const Transcriber plain = TRY(find_transcriber(app, settings));

    const std::string stem = session_stem(tracks.system.wav);
    const std::string scratch = platform::join_path(TRY(platform::private_temp_folder("kvaro-whisper")), stem);
    const auto begin_phase = [&](std::string_view phase) {
        app.emit("meet-transcript:progress", Json(Json::Object{{"phase", phase}, {"stem", stem}}));
    };
    // The card says so while the transcriber runs, since it may then run for long.
    const auto unwatched = [&app, &stem](std::string_view phase) -> Unwatched {
        return [&app, stem, phase = std::string(phase)](const std::string& why) {
            app.emit("meet-transcript:progress",
                     Json(Json::Object{{"phase", phase}, {"stem", stem}, {"unwatched", why}}));
        };
    };

    std::string system_text = fmt::format("(not recorded: {})", system_failure);
    bool marks_speaker_turns = false;
    if (system_failure.empty()) {
        begin_phase("system");
        const Transcriber system = TRY(system_transcriber(plain, settings));
        system_text =
            TRY(transcribe(app, system, "system audio", tracks.system.wav, scratch + "-sys", unwatched("system")));
        marks_speaker_turns = system.marks_speaker_turns;
        transcript_log("✅ System audio transcription complete{}", marks_speaker_turns ? " (tinydiarize)" : "");
    }

    std::string mic_text = fmt::format("(not recorded: {})", mic_failure);
    if (mic_failure.empty()) {
        begin_phase("mic");
        mic_text = TRY(transcribe(app, plain, "microphone", tracks.mic.wav, scratch + "-mic", unwatched("mic")));
        transcript_log("✅ Microphone transcription complete");
    }

    const std::string_view header = marks_speaker_turns ? "=== System (playback / Meet) — tinydiarize speaker turns ==="
                                                        : "=== System (playback / speakers) ===";
    return TranscriptText{
        .content = fmt::format("{}\n\n{}\n\n=== Microphone ===\n\n{}\n", header, trim(system_text), trim(mic_text)),
        .has_words = (system_failure.empty() && has_words(system_text)) || (mic_failure.empty() && has_words(mic_text)),
    };
}

/// Nothing when transcription is not set up.
Result<std::optional<Transcript>> run_meet_transcription_pipeline(const App& app, const Tracks& tracks) {
    transcript_log("{}", separator);
    transcript_log("Starting transcription pipeline");
    transcript_log("System WAV: {}", tracks.system.wav);
    transcript_log("Mic WAV: {}", tracks.mic.wav);
    transcript_log("{}", separator);

    const auto settings = load_transcription_settings(app);
    if (!settings) {
        log_error("[Kvaro] Meet transcript: skip ({})", settings.error());
        return std::nullopt;
    }
    const TranscriptText text = TRY(transcribe_both(app, *settings, tracks));

    const std::string session_folder = platform::parent_path(tracks.system.wav);
    transcript_log("Saving transcript to session folder: {}", session_folder);
    Transcript transcript{.path = platform::join_path(session_folder, transcript_name), .has_words = text.has_words};
    TRY(platform::save_file(transcript.path, text.content));
    transcript_log("{}", separator);
    transcript_log("✅ Transcript saved: {}", transcript.path);
    transcript_log("{}", separator);

    if (const auto exported = export_transcript_from_settings(app, *settings, transcript.path); !exported)
        transcript.export_error = exported.error().text;
    return transcript;
}

/// Each outcome names the tracks that failed, with their reasons.
Json::Object with_failed_tracks(Json::Object payload, const Tracks& tracks) {
    Json::Object failed;
    for (const auto& [name, track] : {std::pair{"system", &tracks.system}, {"mic", &tracks.mic}}) {
        if (const std::string failure = failure_of(*track); !failure.empty())
            failed[name] = failure;
    }
    if (!failed.empty())
        payload["failedTracks"] = std::move(failed);
    return payload;
}

/// Every outcome names its meeting, as progress does, since several meetings may be transcribed at once.
void report_outcome(const App& app, const Result<std::optional<Transcript>>& outcome, const Tracks& tracks) {
    constexpr std::string_view event = "meet-transcript:complete";
    const std::string stem = session_stem(tracks.system.wav);
    if (!outcome) {
        log_error("[Kvaro] Meet transcript pipeline: {}", outcome.error());
        transcript_log("emit {} — ok=false error={}", event, outcome.error());
        return app.emit(
            event, Json(with_failed_tracks({{"ok", false}, {"stem", stem}, {"error", outcome.error().text}}, tracks)));
    }
    if (!*outcome) {
        transcript_log("emit {} — ok=true skipped=true (no transcript file)", event);
        return app.emit(event, Json(with_failed_tracks({{"ok", true}, {"stem", stem}, {"skipped", true}}, tracks)));
    }

    const auto& [path, has_words, export_error] = **outcome;
    Json::Object payload = with_failed_tracks({{"ok", true}, {"stem", stem}, {"transcriptPath", path}}, tracks);
    // The page then asks for no recap.
    if (!has_words)
        payload["empty"] = true;
    if (export_error)
        payload["exportError"] = *export_error;
    transcript_log("emit {} — ok=true transcriptPath={}", event, path);
    app.emit(event, Json(std::move(payload)));
    transcript_log("emit {} — delivered to event bus (frontend listeners)", event);
}

/// Whether the set-up script has fetched both of its models into the folder, taken as the page gives it.
bool check_models_installed(const std::string& storage_path) {
    const auto fetched = [&](const Result<ModelFile>& model) {
        return model && platform::exists(platform::join_path(storage_path, model->name));
    };
    return fetched(whisper_model_file_name({}, setup_model_size)) &&
           fetched(tdrz_model_file_name({}, setup_model_size));
}

}  // namespace

void spawn_meet_transcription_if_configured(App& app, RecordedTrack system, RecordedTrack mic) {
    log_error("[Kvaro] spawn_meet_transcription_if_configured called");
    log_error("[Kvaro] System WAV path: {}", system.wav);
    log_error("[Kvaro] Mic WAV path: {}", mic.wav);
    spawn_reporting_failure(
        app.tasks(),
        [&app, system, mic] {
            log_error("[Kvaro] Transcription background thread started");
            const Tracks tracks{system, mic};
            report_outcome(app, run_meet_transcription_pipeline(app, tracks), tracks);
        },
        // The meeting's card waits for the outcome.
        [&app, system, mic](std::string_view why) {
            report_outcome(app, fail("Transcription failed: {}", why), {system, mic});
        });
}

void add_transcript_commands(Dispatcher& commands) {
    commands.sync("check_whisper_cli", check_whisper_cli);
    commands.sync("check_models_installed", check_models_installed, {"storagePath"});
}

}  // namespace kvaro
