#include <algorithm>
#include <filesystem>
#include <limits>

#include "chat/conversation_records.h"
#include "settings/app_settings.h"
#include "shell/backend.h"
#include "support/driver.h"
#include "support/fake_server.h"
#include "support/git.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using namespace std::string_literals;
using Signature = Dispatcher::Signature;

void ignore_event(std::string_view /*name*/, const std::string& /*payload*/) {}

TEST(Commands, AllApplicationCommandsAreRegistered) {
    Backend backend({}, ignore_event, [] {});
    const auto is_ours = [](const Signature& command) { return !command.name.starts_with("plugin:"); };
    EXPECT_EQ(std::ranges::count_if(backend.commands().signatures(), is_ours), 156);
}

// No text here may be an absolute path or climb out of the working folder: commands delete what they are told to.
constexpr auto harmless_text = "notes";

/// A value of every type that some command takes, with `text` wherever there is room for one.
Json::Array values_around(const std::string& text) {
    const auto as_json = [](const auto& record) { return MUST(json::parse(json::to_text(record))); };
    return {
        text,
        true,
        1,
        Json::Array{text},
        Json::Array{Json::Object{{"slug", text}, {"body", text}, {"definition", text}}},
        as_json(Conversation{.id = text, .title = text}),
        as_json(AppSettings{.selected_model = text}),
    };
}

struct Hostility {
    const char* name;
    /// Each goes to every argument in turn. Nothing stands for leaving the argument out.
    std::vector<std::optional<Json>> values;
    /// Goes to every argument in turn and then to all at once, in the shape that each one accepts.
    std::optional<std::string> text;
};

void PrintTo(const Hostility& hostility, std::ostream* out) {
    *out << hostility.name;
}

const Hostility hostilities[] = {
    {"Missing", {std::nullopt, Json()}},
    {"Mistyped", {Json("text"), Json(false), Json(-1), Json(0.5), Json(Json::Array{Json(), 1})}},
    {"Empty", {Json(0), Json(Json::Array{}), Json(Json::Object{})}, ""},
    // Longer than a path, a pipe's buffer and a program's argument may be.
    {"Huge",
     {Json(std::numeric_limits<int64_t>::max()), Json(std::numeric_limits<int64_t>::min()),
      Json(std::numeric_limits<uint64_t>::max()), Json(std::numeric_limits<uint32_t>::max()), Json(1e308)},
     std::string(140'000, 'x')},
    {"Nul", {Json("\0"s)}, "notes\0tail"s},
};

/// Every outside program is a stand-in, every service is ours, and the root file system is read-only.
class HostileArguments : public ::testing::TestWithParam<Hostility> {
protected:
    void SetUp() override {
        if (!can_isolate())
            GTEST_SKIP() << "Keeping stray writes in the sandbox needs a mount namespace";
        for (const char* program : {"x-terminal-emulator", "xdg-open", "google-chrome", "chromium", "microsoft-edge",
                                    "brave-browser", "claude", "curl", "pwsh", "whisper-cli"})
            install_program(program, "exit 0");
        for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"})
            services_.on(method, "/*", FakeServer::json(Json::Object{}));
        set_environment("KVARO_DEPLOYMENT", put_file("deployment.json", json::to_text(deployment())));
        GitRemote().clone("work");
        driver_.emplace(
            Isolated{fmt::format("mount --bind {0} {0}; mount -o remount,bind,ro /; cd {0}/work", sandbox_path())});
    }

    Result<std::string> call(const Signature& command, const Json::Object& arguments) {
        // An earlier call may have deleted the folder, or put a file in its place.
        const std::string folder = sandbox_path("work/"s + harmless_text);
        if (!std::filesystem::is_directory(folder)) {
            std::filesystem::remove(folder);
            put_file(folder + "/note.md");
        }
        const Arguments text(arguments);
        SCOPED_TRACE(fmt::format("{} {:.300}", command.name, text.text));
        auto reply = driver_->call(command.name, text);
        if (!reply) {
            EXPECT_FALSE(reply.error().text.empty());
            EXPECT_FALSE(reply.error().text.starts_with("Command ")) << "It threw: " << reply.error().text;
        }
        return reply;
    }

    /// For each argument, the place in `values_around` of a value that it accepts. A hostile argument reaches the
    /// command itself only in such company. Arguments are read in order, and a refusal names the first wrong one.
    std::vector<size_t> find_shapes(const Signature& command) {
        std::vector<size_t> shapes(command.keys.size());
        for (size_t index = 0; index < shapes.size(); ++index) {
            const auto refusal = fmt::format("invalid args `{}`", command.keys[index]);
            const auto is_refused = [&] {
                const auto reply = call(command, arguments_from(harmless_, command, shapes));
                return !reply && reply.error().text.starts_with(refusal);
            };
            while (is_refused()) {
                if (++shapes[index] == harmless_.size())
                    abandon_test(fmt::format("values_around has nothing for {} of {}", refusal, command.name));
            }
        }
        return shapes;
    }

    static Json::Object arguments_from(const Json::Array& values, const Signature& command,
                                       const std::vector<size_t>& shapes) {
        Json::Object arguments;
        for (size_t index = 0; index < shapes.size(); ++index)
            arguments.emplace(command.keys[index], values[shapes[index]]);
        return arguments;
    }

    const Json::Array harmless_ = values_around(harmless_text);

private:
    Deployment deployment() const {
        const std::string url = services_.url();
        return {.google_auth_url = url,
                .google_token_url = url,
                .google_api_base = url,
                .gmail_api_base = url,
                .dropbox_auth_base = url,
                .dropbox_api_base = url,
                .dropbox_content_base = url,
                .google_client_id = "id",
                .google_client_secret = "secret",
                .dropbox_app_key = "key",
                .dropbox_app_secret = "secret",
                .meet_host = "127.0.0.1",
                .teams_hosts = {"127.0.0.1"},
                .whisper_model_download_url = url + '/',
                .tdrz_model_download_url = url + "/model",
                .whisper_archive_url = url + "/archive",
                .whisper_archive_sha256 = "0",
                .resources_dir = sandbox_path("program/resources")};
    }

    FakeServer services_;
    std::optional<Driver> driver_;
};

TEST_P(HostileArguments, EveryCommandAnswers) {
    const Hostility& hostility = GetParam();
    const Json::Array hostile = hostility.text ? values_around(*hostility.text) : harmless_;

    Backend backend({}, ignore_event, [] {});
    for (const Signature& command : backend.commands().signatures()) {
        if (command.name == "quit_app")
            continue;  // It ends the driver, as it should. tests/shell/quit_test.cpp tries it.
        const auto shapes = find_shapes(command);
        const Json::Object all_hostile = arguments_from(hostile, command, shapes);
        std::ignore = call(command, all_hostile);

        for (const auto& [key, hostile_shape] : all_hostile) {
            auto values = hostility.values;
            if (hostility.text)
                values.emplace_back(hostile_shape);
            for (const auto& value : values) {
                Json::Object arguments = arguments_from(harmless_, command, shapes);
                arguments.erase(key);
                if (value)
                    arguments.emplace(key, *value);
                std::ignore = call(command, arguments);
            }
        }
    }
    EXPECT_TRUE(std::filesystem::exists("work/.git/HEAD")) << "A command took its argument for the working folder";
}

INSTANTIATE_TEST_SUITE_P(Each, HostileArguments, ::testing::ValuesIn(hostilities), ::testing::PrintToStringParamName());

}  // namespace
}  // namespace kvaro::testing
