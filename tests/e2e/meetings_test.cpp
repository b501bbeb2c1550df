/*
 * Drives the Meetings view of a real window through a meeting's transcription and recap, with the
 * transcriber replaced by events the tests emit themselves. Each test saves settings and puts a
 * transcript on disk, opens the window, shows the view so that its listeners exist, and then sends
 * events in the order stash, progress, complete. A stash carries the meeting's name and link, the
 * later events carry the recording's stem, and the app has to join the two. Where a recap is
 * expected, the fake Claude's answer is queued beforehand. Results are checked in toasts, on cards
 * and in the vault.
 */
#include <filesystem>

#include <gmock/gmock.h>

#include "e2e/rig/window.h"
#include "e2e/vault_fixture.h"
#include "support/fake_claude.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

const Css toasts{".toasts"};
const Css card{".meetings-card"};
// The name, date and time of a recording in one folder name: here Launch, 2020-03-14 at 09:00. A
// meeting that was never stashed still gets its summary named from this, as "2020-03-14
// Launch.md".
const std::string stem = "Launch-20200314-090000";
const std::string recap = R"({"type":"result","result":"The launch is on Friday.\n\n## Key points\n\n- Ann ships"})";

/// Gives the path of the one transcript.
std::string prepare_meeting() {
    AppSettings settings{.vault_path = use_vault()};
    // Turned on so that a recap has something to ignore: its run must still go without the flag
    // that skips permissions.
    settings.auto_approve = true;
    settings.meeting_storage_path = sandbox_path("recordings");
    MUST(save_settings(TestApp().app, settings));
    // The file on disk is enough for the view to list an earlier meeting; no event is needed. The
    // returned path doubles as the transcriptPath of a complete event.
    return put_file(sandbox_path("recordings/" + stem + "/transcript.txt"),
                    "=== System (playback / speakers) ===\n\nWe ship on Friday.\n\n=== Microphone ===\n\nAgreed.\n");
}

void emit(Window& window, std::string_view event, Json::Object payload) {
    MUST(window.invoke("plugin:event|emit", {{"event", event}, {"payload", std::move(payload)}}));
}

void stash(Window& window, std::string_view name) {
    // No stem is sent, so a name waits until the progress of a recording claims it.
    emit(window, "meet-recap:stash-pending",
         {{"meetUrl", "https://meet.example/abc"}, {"meetingName", name}, {"dateLabel", "03/14/2020, 09:00"}});
}

/// The view needs the service's code, so the service is listening by the time the view is drawn.
void show_meetings(Window& window) {
    window.click("Meetings");
    window.expect_text("Earlier");
}

TEST(Meetings, RecapsATranscriptWithoutAutoApproveAndKeepsEarlierSummaries) {
    const auto transcript = prepare_meeting();
    // Takes the very name that the recap of "Launch plan" would get, so the recap has to be saved
    // with "(2)" after its name.
    const auto earlier = put_file(sandbox_path("vault/Meeting summaries/2020-03-14 Launch plan.md"), "earlier");
    FakeClaude claude;
    claude.play({R"({"type":"result","is_error":true,"result":"Overloaded"})"});
    Window window;
    show_meetings(window);
    // Away from the Meetings view, progress must still show, in a toast and as the rail's spinner.
    window.click("Notes");

    stash(window, "Launch plan");
    // With two names waiting, the recording that starts first must take the older one, "Launch
    // plan".
    stash(window, "The next meeting");
    emit(window, "meet-transcript:progress", {{"phase", "system"}, {"stem", stem}});
    window.expect_text("Transcribing “Launch plan”", toasts);
    window.expect_visible(Css{".rail .spinner"});
    window.click("Meetings");
    emit(window, "meet-transcript:progress", {{"phase", "mic"}, {"stem", stem}});
    window.expect_text("Step 2 of 2", card);
    window.screenshot("meetings-progress");

    // A failed export leaves ok true: it is told in a toast, and the recap is attempted all the
    // same.
    emit(window, "meet-transcript:complete",
         {{"ok", true}, {"stem", stem}, {"transcriptPath", transcript}, {"exportError", "Dropbox is full"}});
    window.expect_text("not exported: Dropbox is full", toasts);
    window.expect_text("The recap failed Overloaded", card);
    window.screenshot("meetings-recap-failed");

    claude.play({recap});
    window.click("Try again");
    window.expect_text("is in your vault", toasts);
    window.expect_gone(Css{".rail .spinner"});
    EXPECT_THAT(claude.input(1), HasSubstr("We ship on Friday."));
    EXPECT_THAT(claude.arguments(1), Not(Contains("--dangerously-skip-permissions")));
    EXPECT_EQ(file_content(earlier), "earlier");
    EXPECT_EQ(file_content(sandbox_path("vault/Meeting summaries/2020-03-14 Launch plan (2).md")),
              "# Launch plan\n\n03/14/2020, 09:00 · https://meet.example/abc\n\n"
              "The launch is on Friday.\n\n## Key points\n\n- Ann ships\n");

    window.click("Conversation");
    window.expect_text("Asked for a recap of the meeting. Launch plan", Css{".chat-transcript"});
    window.click("Meetings");
    window.click("Summary");
    window.expect_text("https://meet.example/abc");
    window.screenshot("meetings-summary");
}

TEST(Meetings, ShowsWhatWentWrongAndSavesAnEarlierMeetingsRecapOnceItCan) {
    prepare_meeting();
    // A plain file stands where the summaries' folder belongs, so the recap is written but cannot
    // be saved.
    const auto obstacle = put_file(sandbox_path("vault/Meeting summaries"), "not a folder");
    FakeClaude claude;
    claude.play({recap});
    Window window;
    show_meetings(window);
    window.click("Transcript");
    window.expect_text("We ship on Friday.");
    window.screenshot("meetings-transcript");
    window.click("Close");

    window.click("Write recap");
    window.expect_text("The summary could not be saved", card);
    std::filesystem::remove(obstacle);
    // Claude is given no further answer, so the retry has to save the recap it already has. The
    // text "Ann ships" in the file below shows that it did.
    claude.play({});
    window.click("Try again");
    window.expect_text("is in your vault", toasts);
    EXPECT_THAT(file_content(obstacle + "/2020-03-14 Launch.md"), HasSubstr("Ann ships"));

    // Skipped comes with ok true, and leads to a hint about the model folder rather than to a
    // failure.
    emit(window, "meet-transcript:complete", {{"ok", true}, {"stem", "Skipped-20200314-110000"}, {"skipped", true}});
    window.expect_text("not transcribed. Choose a model folder", toasts);
    emit(window, "meet-transcript:complete",
         {{"ok", false}, {"stem", "Failed-20200314-120000"}, {"error", "Whisper model not found"}});
    window.expect_text("could not be transcribed: Whisper model not found", toasts);
    window.expect_text("The transcription failed Whisper model not found");
    window.screenshot("meetings-failures");
}

TEST(Meetings, SaysThatNobodySpokeAndWhichTrackWasNotRecorded) {
    prepare_meeting();
    const std::string quiet = "Standup-20200314-100000";
    // One track was not recorded and the other holds only the blank marker, so the transcript has
    // text in it but no speech.
    const auto transcript = put_file(sandbox_path("recordings/" + quiet + "/transcript.txt"),
                                     "=== System (playback / speakers) ===\n\n(not recorded: system loopback device: "
                                     "No such entity)\n\n=== Microphone ===\n\n[BLANK_AUDIO]\n");
    Window window;
    show_meetings(window);
    stash(window, "Standup");
    // Without the first track, the second is where its transcription begins.
    emit(window, "meet-transcript:progress", {{"phase", "mic"}, {"stem", quiet}});
    window.expect_text("Transcribing “Standup”", toasts);
    emit(window, "meet-transcript:complete",
         {{"ok", true},
          {"stem", quiet},
          {"transcriptPath", transcript},
          {"empty", true},
          {"failedTracks", Json::Object{{"system", "system loopback device: No such entity"}}}});
    window.expect_text("No speech was heard in “Standup”, so there is no recap.", toasts);

    // Cards are labelled with the stashed name, which lets a check look at one meeting where
    // `card` would match any.
    const Css quiet_card{".meetings-card[aria-label='Standup']"};
    window.expect_text("Not all that this computer played was recorded system loopback device: No such entity",
                       quiet_card);
    window.expect_text("No speech was heard", quiet_card);
    window.expect_no_text("Write recap", quiet_card);
    window.expect_no_text("Writing the recap", quiet_card);
    window.screenshot("meetings-no-speech");
}

// Two meetings transcribing at once: the first fails, and only its own card says so.
TEST(Meetings, EachTranscriptionEndsOnItsOwnCard) {
    const auto transcript = prepare_meeting();
    const std::string first = "Standup-20200314-080000";
    FakeClaude claude;
    claude.play({recap});
    Window window;
    show_meetings(window);
    // Stash and progress alternate here, so that each name is claimed by its own stem before the
    // next one waits.
    stash(window, "Standup");
    emit(window, "meet-transcript:progress", {{"phase", "system"}, {"stem", first}});
    stash(window, "Launch");
    emit(window, "meet-transcript:progress", {{"phase", "system"}, {"stem", stem}});
    const Css first_card{".meetings-card[aria-label='Standup']"};
    const Css second_card{".meetings-card[aria-label='Launch']"};
    window.expect_text("Step 1 of 2", second_card);

    emit(window, "meet-transcript:complete",
         {{"ok", false},
          {"stem", first},
          {"error", "whisper-cli made no progress for 5 minutes (it used no processor time), so it was ended"}});
    window.expect_text("“Standup” could not be transcribed", toasts);
    window.expect_text("The transcription failed whisper-cli made no progress for 5 minutes", first_card);
    // The failure carried the first stem, so the second card must still be at its first step.
    window.expect_text("Step 1 of 2", second_card);
    window.screenshot("meetings-first-failed");

    emit(window, "meet-transcript:complete", {{"ok", true}, {"stem", stem}, {"transcriptPath", transcript}});
    window.expect_text("The transcript of “Launch” is ready", toasts);
    // The second meeting's success must not clear the failure shown on the first card.
    window.expect_text("The transcription failed", first_card);
    window.expect_no_text("Step 1 of 2", second_card);
    window.screenshot("meetings-second-done");
}

}  // namespace
}  // namespace kvaro::testing
