#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "meetings/bot_browser.h"
#include "meetings/devtools.h"
#include "support/failure.h"
#include "support/matchers.h"
#include "support/meeting_rig.h"
#include "support/sandbox.h"

namespace kvaro::testing {

/// A blank tab of real Chromium, for a test to steer by itself.
class ChromiumTab {
public:
    ChromiumTab() {
        MUST(browser_.await_debugger(std::chrono::seconds(30)));
        if (!eventually([&] { return cdp_find_page_target(browser()).has_value(); }))
            abandon_test("Chromium never opened a tab");
        tab_ = MUST(cdp_find_page_target(browser()));
    }

    const std::shared_ptr<DevTools>& browser() const { return browser_.devtools(); }
    const std::string& tab() const { return tab_; }
    /// The browser's own process.
    int process_id() const { return MeetingRig::browsers().back(); }

private:
    static BotBrowser start() {
        auto profile = MUST(BrowserProfile::create_throwaway("tab-"));
        std::vector<std::string> arguments{"--user-data-dir=" + profile.path(), "about:blank"};
        return MUST(BotBrowser::start(MUST(resolve_meet_browser({})), std::move(arguments), std::move(profile)));
    }

    MeetingRig rig_;
    BotBrowser browser_ = start();
    std::string tab_;
};

}  // namespace kvaro::testing
