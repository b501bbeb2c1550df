/*
 * Checks who may call what through the driver: commands with the "plugin:" prefix are refused
 * unless granted to the calling window and page, while the application's own commands skip that
 * check.
 */
#include "support/driver.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

const Sender other_window{.window = "main2"};
const Sender remote_page{.url = "https://example.com/"};

TEST(Access, PluginCommandsNeedAGrantForTheWindowAndThePage) {
    const std::pair<std::string, Sender> refused[] = {
        {"plugin:window|title", other_window},
        {"plugin:window|title", remote_page},
        {"plugin:window|set_title", {}},
        {"plugin:fs|remove", {}},
        {"plugin:fs|watch", {}},
        {"plugin:shell|execute", {}},
        {"plugin:opener|open_path", {}},
        {"plugin:deep-link|register", {}},
        {"plugin:", {}},
    };
    Driver driver;
    for (const auto& [command, sender] : refused)
        EXPECT_THAT(driver.call(command, {}, sender), FailsWith("Command " + command + " not allowed by ACL"));

    // "Not found" instead of "not allowed" shows that the call passed the grant check in both
    // windows and failed only at the lookup. The message then drops the plugin prefix.
    for (const char* window : {"main", "meet-bot"}) {
        EXPECT_THAT(driver.call("plugin:fs|scope-app-index", {}, {.window = window}),
                    FailsWith("Command scope-app-index not found"));
    }
}

TEST(Access, ApplicationCommandsAreNotChecked) {
    Driver driver;
    for (const Sender& sender : {other_window, remote_page}) {
        EXPECT_THAT(driver.call("get_app_version", {}, sender), IsOk());
        // The empty name leaves two spaces in the message.
        EXPECT_THAT(driver.call("", {}, sender), FailsWith("Command  not found"));
    }
}

}  // namespace
}  // namespace kvaro::testing
