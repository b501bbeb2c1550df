#pragma once

#include <cstdint>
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
        if (!eventually([&] { return cdp_find_page_target(port_).has_value(); }))
            abandon_test("Chromium never opened a tab");
        address_ = MUST(cdp_find_page_target(port_));
    }

    const std::string& address() const { return address_; }

private:
    static BotBrowser start(std::uint16_t port) {
        auto profile = MUST(BrowserProfile::create_throwaway("tab-"));
        std::vector<std::string> arguments{"--user-data-dir=" + profile.path(),
                                           fmt::format("--remote-debugging-port={}", port), "about:blank"};
        return MUST(BotBrowser::start(MUST(resolve_meet_browser({})), std::move(arguments), std::move(profile)));
    }

    MeetingRig rig_;
    std::uint16_t port_ = MUST(free_local_port());
    BotBrowser browser_ = start(port_);
    std::string address_;
};

}  // namespace kvaro::testing
