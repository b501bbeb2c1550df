/*
 * Drives the install and setup-script commands from call to disk, with a local fake server in
 * place of the real download hosts. A test shapes a run by editing the fixture's deployment or the
 * server's responses before the call, because every call builds its app from that deployment.
 * install() ties the two together: it serves one archive and pins the hash of the expected one.
 * The checks then look at the reply, the progress events and the exact contents of the target
 * folder.
 */
#include "meetings/whisper_install.h"

#include <filesystem>
#include <map>

#include "base/utils.h"
#include "platform/files.h"
#include "support/fake_server.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"
#include "support/zip_file.h"

namespace kvaro::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Unix file modes as a zip entry carries them: the leading 010 marks a regular file, 012 a
// symbolic link, and the last three digits are the permissions.
constexpr unsigned program = 0100700;
constexpr unsigned symbolic_link = 0120777;

/// Each file's content, or "-> target" for a link.
using Listing = std::map<std::string, std::string>;

// Looks one level deep. Links are recognised first and shown by their target without being
// followed, so a dangling link can be listed too.
Listing listing_of(const std::string& folder) {
    Listing listing;
    for (const auto& entry : fs::directory_iterator(folder)) {
        listing[entry.path().filename()] =
            entry.is_symlink() ? "-> " + fs::read_symlink(entry).string() : file_content(entry.path());
    }
    return listing;
}

class WhisperInstall : public ::testing::Test {
protected:
    // The app lives only for this call, so its events are moved into the fixture before it goes.
    // They replace those of the call before.
    Reply call(std::string_view command, Json::Object arguments = {}) {
        TestApp kvaro(deployment);
        add_install_commands(kvaro.commands);
        auto reply = kvaro.call(command, std::move(arguments));
        events = kvaro.events.take_all("whisper-cli:install-progress");
        return reply;
    }

    // Passing two different archives provokes a hash mismatch; passing the same one twice gets
    // past the hash check to whatever comes after it.
    Reply install(const FakeServer::Response& response, std::string_view expected_archive) {
        server.on("GET", "/whisper.zip", response);
        deployment.whisper_archive_sha256 = sha256_hex(expected_archive);
        return call("install_whisper_cli");
    }

    Reply install(const std::string& archive) { return install({.body = archive}, archive); }

    /// What the script's terminal has shown by the time it closes.
    std::string set_up(const std::string& folder) {
        // The fake terminal drops its first argument and runs the rest. Output gathers in "open"
        // and is renamed only after the program has ended, so "shown" is complete as soon as it
        // exists.
        install_program("x-terminal-emulator", R"(shift; "$@" >open 2>&1; mv open shown)");
        // A file left by an earlier round would end the wait below at once, with old output.
        fs::remove("shown");
        // The blank and the newline around the folder must be trimmed, since the tests look for
        // the models under the bare name.
        MUST(call("run_setup_script", {{"storagePath", " " + folder + "\n"}}));
        EXPECT_TRUE(eventually([] { return platform::exists("shown"); }));
        return file_content("shown");
    }

    // Must stay ahead of deployment, whose initialiser asks it for URLs: members are initialised
    // in the order of their declaration.
    FakeServer server;
    // The quote, the ampersand and the dollar sign in these URLs mean something to a shell, so
    // they show whether the setup script quotes them.
    Deployment deployment{.whisper_model_download_url = server.url("/it's/"),
                          .tdrz_model_download_url = server.url("/turns?a=1&b=$2"),
                          .whisper_archive_url = server.url("/whisper.zip"),
                          .resources_dir = sandbox_path("resources")};
    Json::Array events;
};

TEST_F(WhisperInstall, UnpacksProgramsAndLibrariesFlatAndNothingElsewhere) {
    const std::string outside = put_file("outside", "untouched");
    put_file("resources/whisper/kept", "kept");
    // The program's name is already taken by a link that leads out of the folder. Installing has
    // to replace the link; writing through it would change "outside".
    fs::create_symlink(outside, "resources/whisper/whisper-cli");
    // Wanted entries land under their last path component, split at slashes or backslashes:
    // "release\..\..\tool" becomes "tool". A link is kept only if it points to a name in the same
    // folder, so "../../outside" and ".." are dropped. libswapped.so comes first as a link to
    // "kept" and then as a file, which must replace the link and leave "kept" alone. "main" is a
    // directory by its mode, and libggml.so.txt is no library.
    const std::string archive = make_zip({
        {"release/bin/whisper-cli", "cli"},
        {"release\\..\\..\\tool", "tool", program},
        {"../../libggml.so.0.9", "library"},
        {"lib/libggml.so", "libggml.so.0.9", symbolic_link},
        {"libswapped.so", "kept", symbolic_link},
        {"later/libswapped.so", "file"},
        {"libout.so", "../../outside", symbolic_link},
        {"libup.so", "..", symbolic_link},
        {"bin/..", "x", program},
        {"main", "", 0040755},
        {"README.md", "text"},
        {"libggml.so.txt", "text"},
    });

    // The second round installs over the result of the first and must end in the same state.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(install(archive), fmt::format(R"({{"found":true,"path":"{}","installable":true}})",
                                                sandbox_path("resources/whisper/whisper-cli")));
        EXPECT_EQ(listing_of("resources/whisper"), (Listing{{"kept", "kept"},
                                                            {"libggml.so", "-> libggml.so.0.9"},
                                                            {"libggml.so.0.9", "library"},
                                                            {"libswapped.so", "file"},
                                                            {"tool", "tool"},
                                                            {"whisper-cli", "cli"}}));
    }
    EXPECT_EQ(file_content(outside), "untouched");
    EXPECT_EQ(file_mode("resources/whisper/whisper-cli"), 0755);
    // These are the second round's events alone. The total is null at first; the last download
    // event has the archive's size in both places.
    EXPECT_EQ(json::to_text(events), fmt::format(R"([{{"downloaded":0,"phase":"downloading","total":null}},)"
                                                 R"({{"downloaded":{0},"phase":"downloading","total":{0}}},)"
                                                 R"({{"phase":"verifying"}},{{"phase":"extracting"}}])",
                                                 archive.size()));
}

TEST_F(WhisperInstall, AFailureSaysWhyAndUnpacksNothing) {
    // Has to come before the first install(), which fills in the hash.
    EXPECT_THAT(call("install_whisper_cli"), FailsWith(HasSubstr("whisper_archive_sha256 is missing")));

    const std::string good = make_zip({{"whisper-cli", "cli"}});
    const std::string forged = make_zip({{"whisper-cli", "evil"}});
    EXPECT_THAT(install({.body = forged}, good),
                FailsWith(fmt::format("SHA-256 mismatch: expected {}, got {}", sha256_hex(good), sha256_hex(forged))));
    EXPECT_THAT(install({.status = 404}, good), FailsWith("Download failed: HTTP 404 Not Found"));
    // The body is the good archive, whose hash would match, so only the length announced but never
    // reached can make this fail.
    EXPECT_THAT(
        install({.headers = {{"Content-Length", "900000000000000"}}, .parts = FakeServer::in_parts({good})}, good),
        FailsWith(StartsWith("Download stream error: ")));
    // The hash is that of these very bytes, so the check passes and opening the zip is what fails.
    EXPECT_THAT(install("no archive"), FailsWith(StartsWith("Failed to open zip: ")));
    // A link to a program elsewhere does not count as the program.
    EXPECT_THAT(install(make_zip({{"whisper-cli", "/bin/sh", symbolic_link}})),
                FailsWith("whisper-cli not found inside the downloaded zip."));
    EXPECT_THAT(listing_of("resources/whisper"), IsEmpty());

    deployment.whisper_archive_url.clear();
    EXPECT_THAT(install(good), FailsWith(HasSubstr("whisper_archive_url is missing")));
    EXPECT_THAT(call("install_whisper_cpp_via_brew"), FailsWith(HasSubstr("only supported on macOS")));
}

TEST_F(WhisperInstall, SetUpScriptKeepsOnlyWholeModelsAndFetchesWhatIsMissing) {
    // Quotes, command substitutions and a final backslash: if the shell expanded any of them, the
    // models would land in another folder.
    const std::string folder = sandbox_path(R"(my "models" $(touch x) `y` \)");
    server.on("GET", "/it's/ggml-small.bin", {.body = "speech"});
    // Handed out one per request: the 404 to the first round, the cut-off body to the second, the
    // whole model to the run after the loop.
    server.on_each("GET", "/turns",
                   {{.status = 404}, {.body = "tu", .ending = FakeServer::Ending::CutShort}, {.body = "turns"}});

    for (int round = 0; round < 2; ++round) {
        EXPECT_THAT(set_up(folder), AllOf(HasSubstr("✗ Failed to download Diarize model"), Not(HasSubstr("complete"))));
        EXPECT_EQ(listing_of(folder), (Listing{{"ggml-small.bin", "speech"}}));
    }
    // An empty file is enough for the script to report the program as found.
    put_file("resources/whisper/whisper-cli");
    EXPECT_THAT(set_up(folder), AllOf(HasSubstr("✓ STT model already exists"), HasSubstr("✓ whisper-cli found at: "),
                                      HasSubstr("Models installed to: " + folder + "\n")));
    EXPECT_EQ(listing_of(folder), (Listing{{"ggml-small.bin", "speech"}, {"ggml-small.en-tdrz.bin", "turns"}}));
    EXPECT_EQ(server.requests().back().target, "/turns?a=1&b=$2");
    EXPECT_EQ(file_mode("tmp/kvaro-setup-dependencies.sh"), 0600);
}

TEST_F(WhisperInstall, SetUpScriptNeedsAFolderAndIsNotWrittenThroughALink) {
    EXPECT_THAT(call("run_setup_script", {{"storagePath", " "}}), FailsWith("Storage path is empty"));
    // The script's path is already a link to the user's note. Writing must fail here, not follow
    // the link.
    fs::create_symlink(put_file("note", "mine"), "tmp/kvaro-setup-dependencies.sh");
    EXPECT_THAT(call("run_setup_script", {{"storagePath", "m"}}), FailsWith(StartsWith("Failed to write script: ")));
    EXPECT_EQ(file_content("note"), "mine");
}

}  // namespace
}  // namespace kvaro::testing
