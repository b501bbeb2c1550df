/*
 * Runs the model commands against a fake server: looking for a model file, downloading one with
 * progress events, and cancelling. A test prepares the models folder and the server's answer,
 * calls a command by name, and compares the JSON reply, the events and the folder. The failure
 * tests share one rule: a download that does not succeed leaves the earlier model byte for byte as
 * it was, with no partial file beside it. A short test at the end covers the media permission
 * commands on a platform that does not support them.
 */
#include "meetings/whisper_models.h"

#include <filesystem>
#include <future>

#include "meetings/macos_permissions.h"
#include "platform/files.h"
#include "support/fake_server.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr auto check = "check_transcript_whisper_model";
constexpr auto check_tdrz = "check_transcript_whisper_tdrz_model";
constexpr auto download = "download_transcript_whisper_model";
constexpr auto download_tdrz = "download_transcript_whisper_tdrz_model";
constexpr auto progress_event = "transcript-model-download-progress";

// Builds the whole expected reply. `found` is text because it is pasted in as a bare JSON true or
// false.
std::string status(std::string_view found, std::string_view name) {
    return fmt::format(R"({{"found":{0},"expectedPath":"models/{1}","expectedFilename":"{1}"}})", found, name);
}

class WhisperModels : public ::testing::Test {
protected:
    WhisperModels() { add_model_commands(kvaro.commands); }

    // The default folder has blanks around it, so calls that rely on it also test trimming:
    // status() expects "models/" without them.
    Reply call(std::string_view command, std::string_view size, std::string_view dir = " models ") const {
        return kvaro.call(command, {{"dir", dir}, {"modelSize", size}});
    }

    // Compares the complete listing, so a partial file left beside the model fails the test as
    // surely as a changed model does.
    void expect_only_the_good_model() const {
        EXPECT_THAT(MUST(platform::list_directory("models")),
                    ElementsAre(platform::DirectoryEntry{"ggml-tiny.bin", platform::FileKind::File}));
        EXPECT_EQ(file_content("models/ggml-tiny.bin"), good_model);
    }

    // 2000 bytes, above the size at which a file starts to count as a model.
    const std::string good_model = std::string(2000, 'g');
    FakeServer server;
    // The first URL is a prefix that gets the file name appended, as in /plain/ggml-base.bin. The
    // second is the complete address of a single file, and its "owner/turns" part returns in an
    // error message.
    TestApp kvaro{{.whisper_model_download_url = server.url("/plain/"),
                   .tdrz_model_download_url = server.url("/owner/turns/resolve/model.bin")}};
};

TEST_F(WhisperModels, OnlyAFileOfMoreThanAKilobyteIsFound) {
    // The limit lies between these two: 1025 bytes count as a model, 1024 do not.
    put_file("models/ggml-small.bin", std::string(1025, 'm'));
    put_file("models/ggml-large-v3.bin", std::string(1024, 'm'));
    // Makes ggml-tiny.bin a directory, which must not be found as a model.
    put_file("models/ggml-tiny.bin/inner");
    put_file("models/ggml-base.en-tdrz.bin", good_model);

    // The size is trimmed and its case ignored; "large" stands for the file named large-v3.
    EXPECT_EQ(call(check, " Small "), status("true", "ggml-small.bin"));
    EXPECT_EQ(call(check, "LARGE"), status("false", "ggml-large-v3.bin"));
    EXPECT_EQ(call(check, "tiny"), status("false", "ggml-tiny.bin"));
    EXPECT_EQ(call(check, "medium"), status("false", "ggml-medium.bin"));
    EXPECT_EQ(call(check_tdrz, "base"), status("true", "ggml-base.en-tdrz.bin"));
}

TEST_F(WhisperModels, BadArgumentsTouchNothing) {
    // Folder and size are both wrong here, and the answer is about the folder, so the folder is
    // checked first.
    for (const auto* command : {check, check_tdrz, download, download_tdrz})
        EXPECT_THAT(call(command, "huge", " \t"), FailsWith("Folder path is empty")) << command;
    // The message repeats the size trimmed but in its original case. download_tdrz is left out
    // because it answers differently to a size it cannot fetch, as the next check shows.
    for (const auto* command : {check, check_tdrz, download})
        EXPECT_THAT(call(command, " Large-v3 "), FailsWith("Unknown model size: Large-v3")) << command;
    EXPECT_THAT(call(download_tdrz, "base"),
                FailsWith(StartsWith("The tinydiarize Hugging Face repo (owner/turns) only ships")));
    // The calls above named a usable folder, so this shows that the size is rejected before the
    // folder is created.
    EXPECT_FALSE(platform::exists("models"));
}

TEST_F(WhisperModels, ProgressIsThrottledAndEndsWithTheWholeCount) {
    const std::string model(1'200'000, 'm');
    server.on("GET", "/plain/ggml-base.bin", {.body = model});
    EXPECT_EQ(call(download, "base"), status("true", "ggml-base.bin"));
    // Compared inside EXPECT_TRUE so that a failure does not print more than a megabyte of text.
    EXPECT_TRUE(file_content("models/ggml-base.bin") == model);
    const auto events = kvaro.events.take_all(progress_event);
    // The upper bound shows the throttling. The lower bound also protects the index size() - 2
    // below, which would wrap around for fewer than two events.
    ASSERT_THAT(events.size(), ::testing::AllOf(::testing::Ge(2), ::testing::Le(4)));
    EXPECT_EQ(json::to_text(events.back()), R"({"downloaded":1200000,"total":1200000})");
    // The whole count is reported twice, so the last two events are equal.
    EXPECT_EQ(events[events.size() - 2], events.back());

    // Sent in parts, the answer announces no length, so the total is null. For 2000 bytes only the
    // closing event appears.
    server.on("GET", "/owner/*", {.parts = FakeServer::in_parts({std::string(1000, 'a'), std::string(1000, 'b')})});
    EXPECT_EQ(call(download_tdrz, "SMALL"), status("true", "ggml-small.en-tdrz.bin"));
    EXPECT_EQ(json::to_text(kvaro.events.take_all("transcript-tdrz-download-progress")),
              R"([{"downloaded":2000,"total":null}])");
}

TEST_F(WhisperModels, AFailedDownloadLeavesTheGoodModel) {
    put_file("models/ggml-tiny.bin", good_model);
    const std::string url = server.url("/plain/ggml-tiny.bin");
    // 599 has no standard reason phrase, and the redirect leads to an address that refuses
    // connections. The body cut short still delivers up to 5000 bytes, so its size alone would not
    // give it away.
    const std::pair<FakeServer::Response, std::string> cases[] = {
        {{.status = 404}, "Download failed: HTTP 404 Not Found for " + url},
        {{.status = 599}, "Download failed: HTTP 599 <unknown status code> for " + url},
        {{.status = 302, .headers = {{"Location", server.refusing_url()}}}, "Download request failed: "},
        {{.body = std::string(5000, 'x'), .ending = FakeServer::Ending::CutShort}, "Download stream error: "},
    };
    for (const auto& [response, message] : cases) {
        server.on("GET", "/plain/*", response);
        EXPECT_THAT(call(download, "tiny"), FailsWith(StartsWith(message)));
        expect_only_the_good_model();
    }
    // The folder would have to lie below a regular file, so it cannot be created.
    EXPECT_THAT(call(download, "tiny", "models/ggml-tiny.bin/in"), FailsWith(StartsWith("Failed to create folder: ")));
}

TEST_F(WhisperModels, AnAnswerTooShortForAModelReplacesNothing) {
    const std::string model(5000, 'm');
    const std::string proxy_page = "<html>Proxy error</html>\n";
    struct Case {
        FakeServer::Response response;
        std::string_view sent;
        bool had_model = true;
    };
    // The sizes count what was really sent: the page is 24 characters and a newline, 25 bytes; the
    // two parts are 2 + 11 = 13 bytes. 1024 bytes is the largest answer still refused, and a 204
    // has no body at all.
    const Case cases[] = {
        {{.body = proxy_page}, "25 bytes"},
        {{.body = std::string(1024, 'x')}, "1024 bytes"},
        {{.status = 204}, "0 bytes"},
        {{.parts = FakeServer::in_parts({"a ", "placeholder"})}, "13 bytes"},
        {{.body = proxy_page}, "25 bytes", false},
    };
    for (const auto& [response, sent, had_model] : cases) {
        // Starts each case afresh, so that the last one really has no earlier model and the
        // message must not claim that one was kept.
        std::filesystem::remove_all("models");
        if (had_model)
            put_file("models/ggml-base.bin", model);
        server.on("GET", "/plain/*", response);
        EXPECT_THAT(call(download, "base"),
                    FailsWith(fmt::format("Download failed: the server sent only {} for ggml-base.bin, which cannot "
                                          "be a model{}",
                                          sent, had_model ? "; the model you had is kept" : "")));
        if (had_model) {
            EXPECT_THAT(MUST(platform::list_directory("models")),
                        ElementsAre(platform::DirectoryEntry{"ggml-base.bin", platform::FileKind::File}));
            EXPECT_TRUE(file_content("models/ggml-base.bin") == model) << sent;
        } else {
            // The folder itself has been created by now, or listing it would fail; only the model
            // is absent.
            EXPECT_THAT(MUST(platform::list_directory("models")), ::testing::IsEmpty());
        }
    }
    // One byte more than the largest refused answer is accepted.
    server.on("GET", "/plain/*", {.body = std::string(1025, 'n')});
    EXPECT_EQ(call(download, "base"), status("true", "ggml-base.bin"));
}

TEST_F(WhisperModels, CancelEndsAStalledDownloadButNotTheNext) {
    const std::string newer_model(2000, 'n');
    put_file("models/ggml-tiny.bin", good_model);
    // The first request gets 600,000 bytes and then silence; the second, made after the
    // cancellation, gets a whole model.
    server.on_each("GET", "/plain/*",
                   {{.body = std::string(600'000, 'x'), .ending = FakeServer::Ending::Stall}, {.body = newer_model}});
    // The call blocks until its download ends, so it needs a thread of its own while this one
    // cancels it.
    auto stalled = std::async(std::launch::async, [&] { return call(download, "tiny"); });
    // Waits until bytes have arrived. A cancellation sent earlier might find no download to end.
    kvaro.events.next(progress_event);
    EXPECT_EQ(kvaro.call("cancel_model_download"), "null");
    EXPECT_THAT(stalled.get(), FailsWith("Download cancelled"));
    expect_only_the_good_model();

    // The earlier cancellation must not carry over to this download.
    MUST(call(download, "tiny"));
    EXPECT_TRUE(file_content("models/ggml-tiny.bin") == newer_model);
}

TEST_F(WhisperModels, ALinkedModelIsReplacedWhereItLies) {
    std::filesystem::create_directory("models");
    // The model is a link to a file on another path, and that file has a second name, disk/backup,
    // by a hard link.
    std::filesystem::create_symlink(put_file("disk/model", "old"), "models/ggml-tiny.bin");
    std::filesystem::create_hard_link("disk/model", "disk/backup");
    server.on("GET", "/plain/*", {.body = good_model});
    EXPECT_THAT(call(download, "tiny"), IsOkWith(HasSubstr(R"("found":true)")));
    // The new content arrives at the link's target, while the backup keeps the old text. So the
    // target was replaced by a new file and not rewritten in place, which would have changed both
    // names.
    EXPECT_EQ(file_content("disk/model"), good_model);
    EXPECT_EQ(file_content("disk/backup"), "old");
}

TEST(MediaPermissionCommands, NothingIsGuardedHere) {
    TestApp kvaro;
    add_permission_commands(kvaro.commands);
    EXPECT_EQ(kvaro.call("check_macos_permissions"), R"({"microphone":"unknown","screen_recording":"unknown"})");
    // The commands' names are built from the kind, so both kinds must give the same answers.
    for (const std::string kind : {"microphone", "screen_recording"}) {
        EXPECT_EQ(kvaro.call("request_" + kind + "_permission"), R"("unknown")");
        EXPECT_THAT(kvaro.call("open_" + kind + "_settings"), FailsWith("Not supported on this platform"));
    }
}

}  // namespace
}  // namespace kvaro::testing
