/*
 * Runs a meeting's two recorded tracks through whisper-cli and checks the transcript file, the
 * events sent to the page, and the export to a folder, Google Drive or Dropbox. The fixture's
 * tests save settings, spawn the transcription and wait for its "meet-transcript:complete" event,
 * mostly with a script standing in for whisper-cli. The WhisperCli tests mostly call the runner
 * directly, to check its errors, its limits and where the program is looked for. The last tests
 * cover the recap's labels and files and the check for installed models. Relative paths and
 * sandbox_path() reach the same files.
 */
#include <filesystem>

#include "meetings/meet_recap.h"
#include "meetings/meet_transcript.h"
#include "meetings/wav_writer.h"
#include "meetings/whisper_cli.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/driver.h"
#include "support/fake_server.h"
#include "support/fake_whisper.h"
#include "support/matchers.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// In seconds since 1970, so a token with this expiry is still current when the test runs.
constexpr std::uint64_t year_2100 = 4'102'444'800;

// Holds one meeting whose two tracks were both recorded and whose settings ask for transcription.
// A test changes settings_, or a track's failure, and then calls start() or transcribe().
class Transcription : public ::testing::Test {
protected:
    Transcription() { install_fake_whisper(); }

    // Saves settings_ on each call, so changes made between runs take effect. A track with a
    // failure gets no file, but one left by an earlier run stays where it is.
    void start() {
        MUST(save_settings(kvaro_->app, settings_));
        for (const RecordedTrack* track : {&system_, &mic_}) {
            if (!track->failure)
                put_file(track->wav, std::string(100, 's'));
        }
        spawn_meet_transcription_if_configured(kvaro_->app, system_, mic_);
    }

    // Waits for one outcome for each start, so a second call in the same test gets its own and not
    // the earlier one.
    Json transcribe() {
        start();
        return kvaro_->events.next("meet-transcript:complete");
    }

    // Returns null when the export went well. Success or not, the outcome must still name the
    // local transcript, since a failed export doesn't undo it.
    Json export_to(const std::string& destination) {
        settings_.meeting_transcript_export_path = destination;
        const Json outcome = transcribe();
        EXPECT_EQ(outcome["transcriptPath"], transcript_);
        return outcome["exportError"];
    }

    // The folder's name, "Sync é", is the stem that the events and the exported file carry. Its
    // space and its accent go through arguments, JSON and a request header on the way.
    const std::string transcript_ = sandbox_path("Sync é/transcript.txt");
    RecordedTrack system_{sandbox_path("Sync é/system.wav")};
    RecordedTrack mic_{sandbox_path("Sync é/mic.wav")};
    AppSettings settings_ = transcribing_settings();
    // Declared before kvaro_, which takes its URL, and so also destroyed after it.
    FakeServer server_;
    std::optional<TestApp> kvaro_{std::in_place, Deployment{.google_api_base = server_.url(),
                                                            .dropbox_api_base = server_.url(),
                                                            .dropbox_content_base = server_.url()}};
};

TEST_F(Transcription, MarksSpeakerTurnsAndLeavesNoScratchFiles) {
    // The whole object is compared, so a plain success must not carry "failedTracks",
    // "exportError", "empty" or "skipped".
    EXPECT_EQ(transcribe(), Json(Json::Object{{"ok", true}, {"stem", "Sync é"}, {"transcriptPath", transcript_}}));
    EXPECT_EQ(file_content(transcript_), fake_transcript);
    EXPECT_EQ(json::to_text(kvaro_->events.take_all("meet-transcript:progress")),
              R"([{"phase":"system","stem":"Sync é"},{"phase":"mic","stem":"Sync é"}])");

    const std::string scratch = sandbox_path("tmp/kvaro-whisper");
    // The system track is run first, with the speaker-turn model and JSON output; the microphone
    // follows with the plain model and text output. The value of -of has no extension: whisper-cli
    // adds its own.
    EXPECT_EQ(file_content(home_path("whisper-calls")),
              fmt::format("-m {0}/ggml-small.en-tdrz.bin -f {1}/system.wav -l auto -tdrz -oj -np -of {2}/Sync é-sys\n"
                          "-m {0}/ggml-small.bin -f {1}/mic.wav -l en -otxt -of {2}/Sync é-mic\n",
                          sandbox_path("models"), sandbox_path("Sync é"), scratch));
    // Meeting audio turned to text is private, so only the owner may enter the folder. The folder
    // itself outlasts the run; its files don't.
    EXPECT_EQ(file_mode(scratch), 0700U);
    EXPECT_THAT(platform::list_directory(scratch), IsOkWith(IsEmpty()));
}

TEST_F(Transcription, AFailureOfKvarosOwnStillEndsItForThePage) {
    mic_.failure = "This computer has no microphone";
    // The refused event surfaces as std::bad_alloc in the middle of the work. The page must still
    // get its final event, with the track failures known by then, or it would wait on a meeting
    // that has already ended.
    kvaro_->events.refuse_next("meet-transcript:progress");
    EXPECT_EQ(transcribe(), Json(Json::Object{{"ok", false},
                                              {"stem", "Sync é"},
                                              {"error", "Transcription failed: std::bad_alloc"},
                                              {"failedTracks", Json::Object{{"mic", *mic_.failure}}}}));
}

TEST_F(Transcription, OnlyTheSmallModelHasSpeakerTurns) {
    // The small models stay in place, so it is the chosen size that turns speaker turns off.
    // "Medium" finds the file in lower case.
    put_file("models/ggml-medium.bin");
    settings_.transcript_model_size = "Medium";
    transcribe();
    EXPECT_EQ(
        file_content(transcript_),
        "=== System (playback / speakers) ===\n\nHeard in system.wav\n\n=== Microphone ===\n\nHeard in mic.wav\n");
}

TEST_F(Transcription, IsSkippedUntilItIsSetUp) {
    // A blank model path counts as none, and "cloud" storage skips the work even though a path is
    // set. Skipping is a success with its own event, so the page isn't left waiting.
    for (const AppSettings& settings : {AppSettings{},
                                        AppSettings{.transcript_model_path = "  "},
                                        {.transcript_prep_storage = "cloud", .transcript_model_path = "models"}}) {
        settings_ = settings;
        EXPECT_EQ(transcribe(), Json(Json::Object{{"ok", true}, {"stem", "Sync é"}, {"skipped", true}}));
    }
}

TEST_F(Transcription, SaysWhatIsMissing) {
    // Nothing is put back between rounds, so the order of this list also tests which lack is told
    // first. In the second round the speaker model and the program are both gone, and the program
    // is named; in the third all three are gone, and the plain model is named. Reordering the
    // entries would change the expected errors.
    for (const auto& [path, error] : {std::pair{"models/ggml-small.en-tdrz.bin", "Speaker labels: tinydiarize model"},
                                      {"bin/whisper-cli", "whisper.cpp CLI not found. Run scripts/build-whisper"},
                                      {"models/ggml-small.bin", "Whisper model not found at "}}) {
        std::filesystem::remove(path);
        const Json outcome = transcribe();
        EXPECT_EQ(outcome["ok"], false);
        EXPECT_THAT(outcome["error"].string_or(""), StartsWith(error));
    }
    EXPECT_FALSE(platform::exists(transcript_));
}

TEST_F(Transcription, AFailedTrackCostsOnlyItself) {
    const std::string system_reason = "system loopback device: No such entity";
    const std::string mic_reason = "microphone stream init: Too large";
    // In each case one track fails, and its section of the transcript gives the reason in place of
    // the text. The heading that mentions tinydiarize appears only when the system track was
    // transcribed with it.
    const struct {
        std::optional<std::string> system_failure, mic_failure;
        const char* calls;
        const char* text;
    } cases[]{
        {std::nullopt, mic_reason, "-tdrz",
         "=== System (playback / Meet) — tinydiarize speaker turns ===\n\n"
         "[Speaker 1] Shall we ship?\n[Speaker 2] On Friday.\n\n"
         "=== Microphone ===\n\n(not recorded: microphone stream init: Too large)\n"},
        {system_reason, std::nullopt, "-otxt",
         "=== System (playback / speakers) ===\n\n(not recorded: system loopback device: No such entity)\n\n"
         "=== Microphone ===\n\nHeard in mic.wav\n"},
    };
    for (const auto& [system_failure, mic_failure, calls, text] : cases) {
        SCOPED_TRACE(text);
        // start() writes no file for a failed track but doesn't remove one either, so the last
        // round's recording and transcript have to go first.
        std::filesystem::remove_all("Sync é");
        // The fake adds a line for each call, and the count below is for this round alone.
        std::filesystem::remove(home_path("whisper-calls"));
        system_.failure = system_failure;
        mic_.failure = mic_failure;
        Json::Object failed;
        if (system_failure)
            failed["system"] = *system_failure;
        if (mic_failure)
            failed["mic"] = *mic_failure;

        // One lost track leaves "ok" true; the reason is told under "failedTracks".
        EXPECT_EQ(transcribe(), Json(Json::Object{{"ok", true},
                                                  {"stem", "Sync é"},
                                                  {"transcriptPath", transcript_},
                                                  {"failedTracks", Json(std::move(failed))}}));
        EXPECT_EQ(file_content(transcript_), text);
        // Only the track that was recorded is transcribed.
        const std::string whisper_calls = file_content(home_path("whisper-calls"));
        EXPECT_THAT(whisper_calls, HasSubstr(calls));
        EXPECT_EQ(std::ranges::count(whisper_calls, '\n'), 1);
        EXPECT_EQ(kvaro_->events.take_all("meet-transcript:progress").size(), 1U);
    }
}

TEST_F(Transcription, NeedsOneTrackThatWasRecorded) {
    mic_.failure = "microphone stream init: Too large";
    system_.failure = "system loopback read: Connection terminated";
    // With no track left to transcribe the meeting fails, and the error joins both reasons, the
    // system's first. The program isn't started at all, as the missing call log shows further
    // down.
    const Json outcome = transcribe();
    EXPECT_EQ(outcome["ok"], false);
    EXPECT_EQ(outcome["error"],
              "Neither track was recorded. System: system loopback read: Connection terminated "
              "Microphone: microphone stream init: Too large");
    EXPECT_EQ(outcome["failedTracks"]["mic"], "microphone stream init: Too large");
    EXPECT_FALSE(platform::exists(transcript_));
    EXPECT_FALSE(platform::exists(home_path("whisper-calls")));

    // Nor does a file that was never written pass for a recording.
    system_.failure.reset();
    std::filesystem::remove("Sync é/system.wav");
    MUST(save_settings(kvaro_->app, settings_));
    // Spawned directly, because start() would write the missing system.wav. The track claims no
    // failure now, so the lack has to be found by looking for the file.
    spawn_meet_transcription_if_configured(kvaro_->app, system_, mic_);
    EXPECT_THAT(kvaro_->events.next("meet-transcript:complete")["failedTracks"]["system"].string_or(""),
                StartsWith("no file was recorded at "));
}

// Two meetings at once: each outcome, a failure too, says whose it is.
TEST_F(Transcription, EachOutcomeNamesItsMeeting) {
    MUST(save_settings(kvaro_->app, settings_));
    const RecordedTrack lost{.wav = sandbox_path("First/system.wav"), .failure = "The sound server stopped"};
    // Both tracks of this meeting failed, so its outcome needs no transcriber. Its stem comes from
    // the folder "First".
    spawn_meet_transcription_if_configured(kvaro_->app, lost,
                                           {.wav = sandbox_path("First/mic.wav"), .failure = "Gone"});
    const Json first = kvaro_->events.next("meet-transcript:complete");
    start();
    const Json second = kvaro_->events.next("meet-transcript:complete");
    EXPECT_EQ(first["stem"], "First");
    EXPECT_EQ(first["ok"], false);
    EXPECT_EQ(second["stem"], "Sync é");
    EXPECT_EQ(second["ok"], true);
}

TEST_F(Transcription, ATranscriptWithoutWordsIsToldSo) {
    // The loop leaves the last argument in $base, which is the value of -of. The script then
    // answers as whisper-cli would: JSON for the speaker-turn run, plain text for the other, each
    // taken from a variable that the test sets before the run.
    install_program("whisper-cli", R"sh(
for base; do :; done
case $* in
*-tdrz*) printf '%s' "$SYSTEM_SAID" >"$base.json" ;;
*) printf '%s' "$MIC_SAID" >"$base.txt" ;;
esac
)sh");
    // White space and anything in square or round brackets, nested ones included, don't count as
    // words. The transcript is empty only if neither track has any: "[Music] Hello" on the
    // microphone is enough, and so is a single "é", which a test for ASCII letters would miss.
    const struct {
        const char* system_said;
        const char* mic_said;
        bool has_words;
    } cases[]{
        {R"({"transcription": []})", "", false},
        {R"({"transcription": [{"text": " [BLANK_AUDIO]"}, {"text": "  "}]})", " [BLANK_AUDIO]\n", false},
        {R"({"transcription": [{"text": " (silence) [ Music ]"}]})", "\n(wind [blowing])\n", false},
        {R"({"transcription": [{"text": " [BLANK_AUDIO]"}]})", " [Music] Hello\n", true},
        {R"({"transcription": [{"text": " Ship it."}]})", "", true},
        {R"({"transcription": []})", "\u00e9", true},
    };
    for (const auto& [system_said, mic_said, has_words] : cases) {
        SCOPED_TRACE(fmt::format("{} / {}", system_said, mic_said));
        set_environment("SYSTEM_SAID", system_said);
        set_environment("MIC_SAID", mic_said);
        const Json outcome = transcribe();
        EXPECT_EQ(outcome["transcriptPath"], transcript_);
        // With words the key is absent, which reads as null here, and not false.
        EXPECT_EQ(outcome["empty"], has_words ? Json() : Json(true));
    }

    // A failed track has no words either.
    mic_.failure = "microphone stream init: Too large";
    // MIC_SAID still holds the "é" of the last round, which would count as a word if the
    // microphone were transcribed. The "(not recorded: ...)" line in the transcript must not count
    // either.
    set_environment("SYSTEM_SAID", R"({"transcription": [{"text": "[BLANK_AUDIO]"}]})");
    EXPECT_EQ(transcribe()["empty"], true);
}

TEST_F(Transcription, QuitEndsTheTranscriber) {
    // The number is written under another name and then moved, so "pid" is complete as soon as it
    // exists. exec keeps the process number that $$ gave, so it is the sleep itself that is looked
    // for later.
    install_program("whisper-cli", "echo $$ >pid.new; mv pid.new pid; exec sleep 600");
    start();
    ASSERT_TRUE(eventually([] { return platform::exists("pid"); }));
    // Destroying the app is the quit. It has to end the child and also collect it, since a process
    // that has ended but wasn't waited for keeps its entry in /proc.
    kvaro_.reset();
    EXPECT_FALSE(platform::exists(fmt::format("/proc/{}", std::stoi(file_content("pid")))));
}

TEST_F(Transcription, AHungTranscriberEndsItsMeetingSayingWhy) {
    // Replaces the fixture's app with one that gives up after 1 second without progress. start()
    // and transcribe() go through kvaro_, so they use the new one.
    kvaro_.emplace(Deployment{.transcriber_stall_seconds = 1});
    install_program("whisper-cli", "exec sleep 600");
    const Json outcome = transcribe();
    EXPECT_EQ(outcome["stem"], "Sync é");
    EXPECT_EQ(outcome["error"],
              "whisper-cli made no progress for 1 second (it used no processor time), so it was ended");
}

TEST_F(Transcription, IsExportedToAFolderDriveOrDropbox) {
    // Spaces, a leading "@" and quotes around the path are taken off, and missing folders are
    // created. The file is named after the stem, as the folder may hold the transcripts of many
    // meetings.
    EXPECT_EQ(export_to(" @\"" + sandbox_path("new/folder") + "\" "), Json());
    EXPECT_EQ(file_content("new/folder/Sync é-transcript.txt"), fake_transcript);

    settings_.google_accounts = {{{.id = "ada", .access_token = "google-token", .token_expiry = year_2100}}};
    settings_.active_google_account_id = "ada";
    server_.on("POST", "/upload/drive/v3/files", {.body = R"({"id": "1", "name": "n", "mimeType": "text/plain"})"});
    // The prefix is matched in any case. What follows "folder:" is the id of the parent folder,
    // without its leading space; the part before the bar isn't sent as the file's name.
    EXPECT_EQ(export_to("GDRIVE:Team/Notes|folder: abc"), Json());
    const auto drive = server_.requests("/upload/*").at(0);
    EXPECT_EQ(drive.header("Authorization"), "Bearer google-token");
    EXPECT_THAT(drive.body, HasSubstr(R"({"name":"Sync é-transcript.txt","parents":["abc"]})"));
    EXPECT_THAT(drive.body, HasSubstr(std::string(fake_transcript)));

    // Only a refresh token is stored, so an access token has to be fetched from /oauth2/token
    // before the upload can carry it.
    settings_.dropbox_refresh_token = "refresh";
    server_.on("POST", "/oauth2/token", {.body = R"({"access_token": "dropbox-token"})"});
    server_.on("POST", "/2/files/upload", FakeServer::Response{});
    EXPECT_EQ(export_to("dropbox:/Notes|folder:/notes"), Json());
    const auto dropbox = server_.requests("/2/*").at(0);
    EXPECT_EQ(dropbox.header("Authorization"), "Bearer dropbox-token");
    // Header values should stay within ASCII, so the "é" goes out as a JSON escape. The raw string
    // above keeps the backslash as it is.
    EXPECT_THAT(dropbox.header("Dropbox-API-Arg").value(), HasSubstr(R"("/notes/Sync \u00e9-transcript.txt")"));
    EXPECT_EQ(dropbox.body, fake_transcript);
}

TEST_F(Transcription, AFailedExportIsToldBesideTheTranscript) {
    // In turn: no folder part, a blank one, two services without an account, and a folder that
    // can't be created because its parent is a file. A destination with a cloud prefix that can't
    // be read must not be taken for a local path.
    for (const auto& [destination, error] : {std::pair{"dropbox:/Notes", "Skip: unparseable"},
                                             {"gdrive:x|folder:  ", "Skip: unparseable"},
                                             {"gdrive:x|folder:a", "Skipped: Google Drive is not connected"},
                                             {"dropbox:x|folder:/a", "Skipped: Dropbox is not connected"},
                                             {"models/ggml-small.bin/folder", "create export dir: "}})
        EXPECT_THAT(export_to(destination).string_or(""), StartsWith(error));
    // Each of these is refused before a request is made.
    EXPECT_THAT(server_.requests(), IsEmpty());
}

TEST(WhisperCli, OneThatCannotBeWatchedSaysSoAndEndsAtABoundOfTheRecordingsLength) {
    std::vector<std::string> told;
    // processor_time fails here, so a stall can't be told from work and the stall limit of 1
    // second can't be applied. The bound is 10 times the recording's length instead: 10 x 150 ms
    // is 1500 ms, which the message gives as 2 seconds.
    const WhisperRun run{
        .program = install_program("whisper-cli", "exec sleep 600"),
        .stall_limit = 1s,
        .recording_length = 150ms,
        .on_unwatched = [&](const std::string& why) { told.push_back(why); },
        .processor_time = [](const platform::Process&) -> Result<std::chrono::milliseconds> {
            return fail("/proc: Permission denied");
        },
    };
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THAT(run_whisper_cli(run, "model", "wav", "out"),
                FailsWith("whisper-cli could not be watched, and was ended after 2 seconds, 10 times the recording's "
                          "length"));
    // Proves that the run outlived the stall limit and was ended by the bound.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms);
    // Told exactly once, however often the reading fails during the run.
    EXPECT_THAT(told, ::testing::ElementsAre("/proc: Permission denied"));
}

TEST(WhisperCli, TellsTheLengthOfARecording) {
    // 48,000 frames a second of 2 channels at 2 bytes each make 192,000 bytes a second, so this is
    // one second of sound.
    put_file("one.wav", wav_header({.rate = 48'000, .channels = 2}, 192'000) + std::string(192'000, '\0'));
    EXPECT_EQ(MUST(wav_length("one.wav")), 1000ms);
    put_file("not.wav", "RIFX");
    EXPECT_THAT(wav_length("not.wav"), Not(IsOk()));
}

TEST(WhisperCli, AStallLimitOfNothingIsRefusedAtStart) {
    // The deployment file is read as the program starts, so the whole program is run: it must exit
    // with status 1 and name the bad value in its log.
    Driver kvaro({{"KVARO_DEPLOYMENT", put_file("deployment.json", R"({"transcriber_stall_seconds":0})")}});
    EXPECT_EQ(kvaro.quit(), 1);
    EXPECT_THAT(kvaro.log_lines(), ::testing::Contains(HasSubstr("transcriber_stall_seconds must be above 0, not 0")));
}

TEST(WhisperCli, Outcomes) {
    // Each script replaces the one before. "out" is the base of the output name, so the result is
    // read from out.json in the working directory.
    const auto run = [](std::string_view script) {
        return run_whisper_cli_tdrz({install_program("whisper-cli", script)}, "model", "wav", "out");
    };
    EXPECT_THAT(run("echo said; echo broke >&2; exit 3"),
                FailsWith("whisper-cli failed (exit Some(3)): stderr: broke stdout: said"));
    // 127 is the status that shells and the dynamic loader give when a program or a library isn't
    // found, so it gets a message of its own.
    EXPECT_THAT(run("exit 127"), FailsWith(StartsWith("whisper-cli failed to start (missing library")));
    EXPECT_THAT(run("echo {} >out.json"), FailsWith("Whisper JSON missing transcription array"));
    // The script prints its LD_LIBRARY_PATH to show that the program's own folder is on it. \303
    // is the first byte of a two-byte UTF-8 character with the second missing, and it must come
    // back as U+FFFD instead of spoiling the whole transcript.
    EXPECT_THAT(run(R"(printf '{"transcription": [{"text": "%s \303"}]}' "$LD_LIBRARY_PATH" >out.json)"),
                IsOkWith("[Speaker 1] " + sandbox_path("bin") + " \uFFFD"));

    // A run that succeeds but writes nothing must not return what an earlier one left, or one
    // meeting would get another's words. The old file therefore has to be gone before the program
    // starts.
    put_file("out.json", R"({"transcription": [{"text": "An earlier meeting"}]})");
    EXPECT_THAT(run("exit 0"), FailsWith(StartsWith("Read whisper JSON out.json: ")));
}

// Processor time is the rule, not the clock: a slow computer on a long recording keeps using it.
TEST(WhisperCli, IsEndedOnceItUsesNoProcessorTime) {
    const auto run = [](std::string_view script) {
        return run_whisper_cli({install_program("whisper-cli", script), std::chrono::seconds(2)}, "model", "wav",
                               "out");
    };
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THAT(run("echo $$ >pid; exec sleep 600"),
                FailsWith(HasSubstr("whisper-cli made no progress for 2 seconds (it used no processor time), so it "
                                    "was ended")));
    // Far below the 600 seconds of the sleep, with room for a slow computer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_FALSE(platform::exists(fmt::format("/proc/{}", std::stoi(file_content("pid")))));

    // Busy for twice as long as the limit with no output meanwhile, in a program that it starts.
    const auto busy = run(R"sh(sh -c 'read up _ </proc/uptime; end=$((${up%.*} + 4))
while read up _ </proc/uptime; [ ${up%.*} -lt $end ]; do :; done'
echo ' Slow' >out.txt)sh");
    EXPECT_THAT(busy, IsOkWith(" Slow\n"));
}

// What it writes is kept at its start and its end, however much it writes.
TEST(WhisperCli, KeepsLittleOfItsOutput) {
    // 20,000,000 bytes go to stderr and 5,000,000 to stdout. Both pipes must be drained while the
    // program runs: it would block on a full one and never reach its exit.
    const auto outcome = run_whisper_cli({install_program("whisper-cli", R"sh(
echo first >&2
yes 'a line of the log' | head -c 20000000 >&2
head -c 5000000 /dev/zero | tr '\0' x
echo; echo last >&2
exit 1)sh")},
                                         "model", "wav", "out");
    ASSERT_FALSE(outcome);
    const std::string& error = outcome.error().text;
    // The bound covers both streams together. The checks below find the start and the end of
    // stderr, and the note that tells how many bytes were dropped.
    EXPECT_LT(error.size(), 40'000U);
    EXPECT_THAT(error, StartsWith("whisper-cli failed (exit Some(1)): stderr: first\na line of the log"));
    EXPECT_THAT(error, HasSubstr("last stdout: xxx"));
    EXPECT_THAT(error, HasSubstr(" bytes left out]"));
}

TEST(WhisperCli, IsLookedForInOrder) {
    const TestApp kvaro({.resources_dir = sandbox_path("shipped")});
    // The spaces around the path are trimmed. A chosen program that doesn't exist is not an error:
    // the search goes on, and here it finds nothing.
    set_environment("KVARO_WHISPER_CLI", " " + sandbox_path("chosen") + " ");
    EXPECT_EQ(json::to_text(check_whisper_cli(kvaro.app)), R"({"found":false,"path":null,"installable":false})");

    const std::string on_path = install_fake_whisper();
    EXPECT_EQ(find_whisper_cli(kvaro.app), on_path);
    // Ordered from the least preferred to the most. The earlier files stay, so each new one must
    // win over all those before it: the one on the PATH, then resources, then "main" and
    // "whisper-cli" in the shipped folder, and at last the chosen one.
    for (const auto* better :
         {"resources/whisper/whisper-cli", "shipped/whisper/main", "shipped/whisper/whisper-cli", "chosen"}) {
        const std::string path = put_file(better);
        EXPECT_EQ(find_whisper_cli(kvaro.app), path);
    }
}

TEST(Recap, NamesTheMeetingAndItsTime) {
    // In this POSIX form the sign is reversed: UTC-2 is two hours ahead of UTC, so 07:00 UTC is
    // shown as 09:00.
    set_environment("TZ", "UTC-2");
    TestApp kvaro;
    constexpr std::int64_t nine = 1'773'471'600'000, hour = 3'600'000;
    // An end on the same day gives only its time, and one on another day its date too, as 15 hours
    // after nine is midnight. An end too large for a date is left out. With no start, the end
    // stands alone.
    const struct {
        std::optional<std::int64_t> start, end;
        const char* label;
    } cases[]{
        {nine, nine + hour * 3 / 2, "03/14/2026, 09:00 - 10:30"},
        {nine, nine + 15 * hour, "03/14/2026, 09:00 - 03/15/2026, 00:00"},
        {nine, INT64_MAX, "03/14/2026, 09:00"},
        {std::nullopt, nine, "03/14/2026, 09:00"},
    };
    for (const auto& [start, end, label] : cases) {
        stash_pending_meet_recap(kvaro.app, "link", " Sync ", start, end);
        EXPECT_EQ(kvaro.events.next("meet-recap:stash-pending"),
                  Json(Json::Object{{"meetUrl", "link"}, {"meetingName", "Sync"}, {"dateLabel", label}}));
    }
    // A blank name falls back to a general one, and having neither time must not stop the event.
    stash_pending_meet_recap(kvaro.app, "link", "  ", std::nullopt, std::nullopt);
    EXPECT_EQ(kvaro.events.next("meet-recap:stash-pending")["meetingName"], "Google Meet");
}

TEST(Recap, IsSavedIntoANewFolderOrSaysWhyNot) {
    TestApp kvaro;
    add_recap_commands(kvaro.commands);
    const auto save = [&](const char* path) {
        return kvaro.call("write_meet_summary_file", {{"path", path}, {"content", "Café\n"}});
    };
    EXPECT_EQ(save("vault/Summaries/sync.md"), "null");
    EXPECT_EQ(file_content("vault/Summaries/sync.md"), "Café\n");
    // The first path is a folder, so the write fails. The second goes through sync.md, which is a
    // file by now, so creating the folder fails before any write.
    EXPECT_THAT(save("vault/Summaries"), FailsWith(StartsWith("Failed to write file vault/Summaries: ")));
    EXPECT_THAT(save("vault/Summaries/sync.md/in/a.md"),
                FailsWith(StartsWith("Failed to create directory vault/Summaries/sync.md/in: ")));

    // The message comes from the page and must be logged as text: read as a format, "{}" or "%s"
    // would ask for arguments that aren't there.
    for (const auto* command : {"log_meet_recap", "log_meet_summary"})
        EXPECT_EQ(kvaro.call(command, {{"message", "{} %s"}}), "null");
}

TEST(SetUpModels, AreInstalledOnceBothAreThere) {
    TestApp kvaro;
    add_transcript_commands(kvaro.commands);
    // One folder has only the plain model, one only the speaker-turn model, and one has both. A
    // folder that doesn't exist answers "false" instead of failing.
    for (const auto* file : {"speech/ggml-small.bin", "turns/ggml-small.en-tdrz.bin", "both/ggml-small.bin",
                             "both/ggml-small.en-tdrz.bin"})
        put_file(file);
    for (const std::string folder : {"missing", "speech", "turns", "both"}) {
        EXPECT_EQ(kvaro.call("check_models_installed", {{"storagePath", folder}}), folder == "both" ? "true" : "false")
            << folder;
    }
}

}  // namespace
}  // namespace kvaro::testing
