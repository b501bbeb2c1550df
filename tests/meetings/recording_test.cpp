/*
 * Records two known tones through a sound server and checks that both come back whole, whatever
 * ends the recording: a stop, a second start, quitting, a stalled or crashed server, or a device
 * that goes away. The Recorder fixture holds the server and the app. A test starts a recording,
 * waits until samples arrive, plays the tones, ends it in its own way and then reads the WAV
 * files, the error events and the transcript. The later fixtures vary the microphone.
 */
#include "meetings/meet_os_recording.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/fake_whisper.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/sound.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using ::testing::AllOf;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The tones differ in pitch and length, so a mix-up of the two tracks cannot pass unnoticed.
constexpr Tone voices{.hertz = 440, .seconds = 1};
constexpr Tone own_voice{.hertz = 1000, .seconds = 0.6};

// The pitch may be off by one percent, 4.4 Hz for the 440 Hz tone, and the length by 20 ms. A
// recording bears the suffix .part while it is being made, so a leftover one means that it was not
// completed.
void expect_tone(const std::string& path, platform::AudioFormat format, Tone played) {
    SCOPED_TRACE(path);
    const Recording recording = read_recording(path);
    EXPECT_EQ(recording.format, format);
    EXPECT_NEAR(recording.tone.hertz, played.hertz, played.hertz / 100);
    EXPECT_NEAR(recording.tone.seconds, played.seconds, 0.02);
    EXPECT_FALSE(platform::exists(path + ".part"));
}

void expect_both_tones(const std::string& folder) {
    expect_tone(folder + "/system.wav", SoundServer::speakers_format, voices);
    expect_tone(folder + "/mic.wav", SoundServer::microphone_format, own_voice);
}

void await_samples(const std::string& part_file) {
    // A plain WAV header takes 44 bytes, so a larger file holds sound. A file that does not exist
    // yet counts as empty.
    const auto has_samples = [&] { return platform::file_info(part_file).value_or(platform::FileInfo{}).size > 44; };
    if (!eventually(has_samples))
        abandon_test("Nothing is recorded into " + part_file);
}

class Recorder : public ::testing::Test {
protected:
    explicit Recorder(SoundServer::Microphone microphone = SoundServer::Microphone::Present) : sound_(microphone) {
        kvaro_->app.manage<MeetRecordingState>();
    }

    void transcribe_when_stopped() {
        install_fake_whisper();
        MUST(save_settings(kvaro_->app, transcribing_settings()));
    }

    /// Gives the session folder.
    std::string start(const std::string& summary) {
        start_meet_os_recording(kvaro_->app, recordings_, summary, "event");
        // The folder name gets a time added and is not handed back, so it is found by its
        // beginning. Recordings of one test therefore need summaries that do not begin alike.
        for (const auto& entry : MUST(platform::list_directory(recordings_))) {
            if (entry.name.starts_with(summary))
                return recordings_ + '/' + entry.name;
        }
        abandon_test("No folder for " + summary);
    }

    // Both tracks must be running before a test plays anything; what is played earlier would be
    // missing, and the measured length would be too short. It cannot be used where a track fails
    // to start, as its file would not appear.
    std::string start_and_await_samples(const std::string& summary = "Sync") {
        std::string folder = start(summary);
        await_samples(folder + "/system.wav.part");
        await_samples(folder + "/mic.wav.part");
        return folder;
    }

    void stop() { stop_meet_os_recording(kvaro_->app); }

    // Takes one error for each track. The two tracks fail independently, so callers must not rely
    // on the order.
    std::vector<std::string> failures_of_both() {
        const auto next = [&] { return kvaro_->events.next("meet-recording:error").string_or(""); };
        return {next(), next()};
    }

    const std::string recordings_ = sandbox_path("new/recordings");
    // Declared before the app and so destroyed after it: the server is still there while the app
    // ends its recording.
    SoundServer sound_;
    // Optional so that a test can end the app early, as on quitting.
    std::optional<TestApp> kvaro_{std::in_place};
};

TEST_F(Recorder, DoesNothingWithoutAFolderOrARecording) {
    // Neither a missing folder, an empty one nor a stop without a recording may even be worth a
    // message.
    CaptureStderr();
    start_meet_os_recording(kvaro_->app, std::nullopt, "Sync", "event");
    start_meet_os_recording(kvaro_->app, "", "Sync", "event");
    stop();
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(Recorder, ASecondStartCompletesTheFirstRecording) {
    const std::string first = start_and_await_samples("First");
    EXPECT_THAT(first, MatchesRegex(".*/First-[0-9]{8}-[0-9]{6}"));
    sound_.play(voices, own_voice);

    const std::string second = start_and_await_samples("Second");
    // The second start has already returned, so the first recording must be complete by now, with
    // no stop in between.
    expect_both_tones(first);
    kvaro_->events.next("meet-transcript:complete");
    // The second recording is still running, so its file does not have its final name yet.
    EXPECT_FALSE(platform::exists(second + "/system.wav"));
}

TEST_F(Recorder, QuitLeavesBothFilesWhole) {
    const std::string folder = start_and_await_samples();
    sound_.play(voices, own_voice);
    // Destroys the app in the middle of a recording. The files are read right afterwards, so its
    // destructor has to wait until they are complete.
    kvaro_.reset();
    expect_both_tones(folder);
}

TEST_F(Recorder, StopsThoughTheSourcesHaveStalled) {
    const std::string folder = start_and_await_samples();
    sound_.play(voices, own_voice);
    // From here the server no longer answers, so stopping must not depend on a reply from it.
    sound_.freeze();
    stop();
    expect_both_tones(folder);

    // Nor does connecting to a server that never answers hold it up.
    start("Unanswered");
    stop();
    // The stop breaks off both attempts to connect, and each track reports that as its error.
    EXPECT_THAT(failures_of_both(), Each(HasSubstr("device: sound server: operation was cancelled")));
}

// What was recorded before the server went is complete, and transcribed.
TEST_F(Recorder, KeepsAndTranscribesWhatItHadWhenTheServerGoes) {
    transcribe_when_stopped();
    const std::string folder = start_and_await_samples();
    sound_.play(voices, own_voice);
    sound_.crash();
    const std::string stopped = "The sound server stopped during the meeting";
    EXPECT_THAT(failures_of_both(),
                UnorderedElementsAre("Meet recording (system): " + stopped, "Meet recording (mic): " + stopped));
    // The files are already whole before stop is called; the loss of the server alone completes
    // them.
    expect_both_tones(folder);
    stop();
    const Json outcome = kvaro_->events.next("meet-transcript:complete");
    EXPECT_EQ(outcome["transcriptPath"], folder + "/transcript.txt");
    // The outcome holds the bare reason for each track, without the "Meet recording (...)" prefix
    // of the events.
    EXPECT_EQ(outcome["failedTracks"], Json(Json::Object{{"system", stopped}, {"mic", stopped}}));
    EXPECT_EQ(file_content(folder + "/transcript.txt"), fake_transcript);

    const std::string silent = start("Later");
    EXPECT_THAT(failures_of_both(), Each(HasSubstr("device: sound server: Connection")));
    stop();
    // With no track recorded there is nothing to transcribe: the event still comes, but reports a
    // failure, and the folder is left without any half-made files.
    EXPECT_EQ(kvaro_->events.next("meet-transcript:complete")["ok"], false);
    EXPECT_THAT(platform::list_directory(silent), IsOkWith(::testing::IsEmpty()));
}

TEST_F(Recorder, BothTonesComeBackAndAreTranscribed) {
    install_fake_whisper();
    MUST(save_settings(kvaro_->app, transcribing_settings()));
    const std::string folder = start_and_await_samples();
    sound_.play(voices, own_voice);
    stop();
    expect_both_tones(folder);
    EXPECT_EQ(kvaro_->events.next("meet-transcript:complete")["transcriptPath"], folder + "/transcript.txt");
    EXPECT_EQ(file_content(folder + "/transcript.txt"), fake_transcript);
}

TEST_F(Recorder, AMicrophoneThatCannotBeOpenedCostsOnlyItsOwnTrack) {
    install_fake_whisper();
    MUST(save_settings(kvaro_->app, transcribing_settings()));
    const std::string failure = "microphone stream init: Too large";
    std::string folder;
    {
        const Occupation busy = sound_.occupy_microphone();
        folder = start("Sync");
        // Waited for while the microphone is still occupied; if it were freed earlier, the
        // recording might succeed in opening it.
        EXPECT_EQ(kvaro_->events.next("meet-recording:error"), "Meet recording (mic): " + failure);
    }
    await_samples(folder + "/system.wav.part");
    sound_.play(voices, own_voice);
    stop();

    expect_tone(folder + "/system.wav", SoundServer::speakers_format, voices);
    const Json outcome = kvaro_->events.next("meet-transcript:complete");
    EXPECT_EQ(outcome["transcriptPath"], folder + "/transcript.txt");
    EXPECT_EQ(outcome["failedTracks"], Json(Json::Object{{"mic", failure}}));
    // A lost microphone does not make the transcript count as empty, since the speakers were
    // heard.
    EXPECT_EQ(outcome["empty"], Json());
    // A track that recorded nothing is mentioned in the transcript itself, with its reason.
    EXPECT_THAT(file_content(folder + "/transcript.txt"),
                AllOf(HasSubstr("[Speaker 1] Shall we ship?\n"), HasSubstr("(not recorded: " + failure + ")")));
    // The two entries are system.wav and the transcript, so the failed microphone leaves no file
    // behind.
    EXPECT_THAT(platform::list_directory(folder), IsOkWith(::testing::SizeIs(2)));
}

}  // namespace
}  // namespace kvaro::testing

namespace kvaro::testing {
namespace {

// One way to lose the microphone: the arguments for the sound server's control command and the
// reason that must be reported for it.
struct DeviceEnd {
    std::string_view name;
    std::vector<std::string> control;
    std::string_view failure;

    // Lets GoogleTest show the name of a case instead of its raw bytes.
    friend void PrintTo(const DeviceEnd& end, std::ostream* out) { *out << end.name; }
};

// Recorder is already a Test, so only the parameter interface is added; TestWithParam would bring
// in a second Test base.
class RecorderWhoseMicrophone : public Recorder, public ::testing::WithParamInterface<DeviceEnd> {};

// In the first case the source disappears, in the second it remains but falls silent. Both must
// end the microphone's track with a reason of their own.
INSTANTIATE_TEST_SUITE_P(Ends, RecorderWhoseMicrophone,
                         ::testing::Values(DeviceEnd{"GoesAway",
                                                     {"unload-module", "module-remap-source"},
                                                     "The microphone went away during the meeting"},
                                           DeviceEnd{"IsSuspended",
                                                     {"suspend-source", "microphone", "1"},
                                                     "The microphone was suspended during the meeting"}));

// Left to itself the server would move the recording to what the speakers play, and the meeting would be heard twice.
TEST_P(RecorderWhoseMicrophone, KeepsWhatItHeardAndNothingElse) {
    transcribe_when_stopped();
    const std::string folder = start_and_await_samples();
    sound_.play(voices, own_voice);
    sound_.control(GetParam().control);
    EXPECT_EQ(kvaro_->events.next("meet-recording:error"), fmt::format("Meet recording (mic): {}", GetParam().failure));
    // Played again once the loss has been reported. The speakers' track must go on to 2 x 1 = 2
    // seconds, while the microphone's stays at its first 0.6.
    sound_.play(voices, own_voice);
    stop();

    expect_tone(folder + "/system.wav", SoundServer::speakers_format, {voices.hertz, 2 * voices.seconds});
    expect_tone(folder + "/mic.wav", SoundServer::microphone_format, own_voice);
    const Json outcome = kvaro_->events.next("meet-transcript:complete");
    EXPECT_EQ(outcome["transcriptPath"], folder + "/transcript.txt");
    EXPECT_EQ(outcome["failedTracks"], Json(Json::Object{{"mic", GetParam().failure}}));
    // The microphone's track has sound in it, so the transcript carries no "not recorded" note
    // although the track is listed as failed.
    EXPECT_EQ(file_content(folder + "/transcript.txt"), fake_transcript);
}

class RecorderWithoutMicrophone : public Recorder {
protected:
    RecorderWithoutMicrophone() : Recorder(SoundServer::Microphone::Absent) {}
};

// The server offers what the speakers play in place of a microphone, which would give every voice twice.
TEST_F(RecorderWithoutMicrophone, TranscribesTheSpeakersAlone) {
    transcribe_when_stopped();
    // Plain start, because mic.wav.part will not appear and waiting for it would abandon the test.
    const std::string folder = start("Sync");
    const std::string no_microphone = "This computer has no microphone";
    EXPECT_EQ(kvaro_->events.next("meet-recording:error"), "Meet recording (mic): " + no_microphone);
    await_samples(folder + "/system.wav.part");
    sound_.play(voices);
    stop();

    expect_tone(folder + "/system.wav", SoundServer::speakers_format, voices);
    const Json outcome = kvaro_->events.next("meet-transcript:complete");
    EXPECT_EQ(outcome["failedTracks"], Json(Json::Object{{"mic", no_microphone}}));
    EXPECT_THAT(file_content(folder + "/transcript.txt"),
                AllOf(HasSubstr("[Speaker 1] Shall we ship?\n"), HasSubstr("(not recorded: " + no_microphone + ")")));
    EXPECT_THAT(platform::list_directory(folder), IsOkWith(::testing::SizeIs(2)));
}

TEST_F(RecorderWithoutMicrophone, KeepsWhatTheSpeakersPlayedUntilTheyWentAway) {
    const std::string folder = start("Sync");
    // Takes the error about the missing microphone out of the way, so that the next one is about
    // the speakers.
    kvaro_->events.next("meet-recording:error");
    await_samples(folder + "/system.wav.part");
    sound_.play(voices);
    // Unloading the module takes the sound output away during the recording; the second that was
    // played before has to survive in full.
    sound_.control({"unload-module", "module-null-sink"});
    EXPECT_EQ(kvaro_->events.next("meet-recording:error"),
              "Meet recording (system): The sound output went away during the meeting");
    stop();
    expect_tone(folder + "/system.wav", SoundServer::speakers_format, voices);
}

}  // namespace
}  // namespace kvaro::testing
