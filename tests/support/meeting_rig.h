#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "support/fake_server.h"

namespace kvaro::testing {

/// Puts real Chromium on PATH, headless and under Chrome's name too. For it the hosts of Meet and Teams lead to the
/// look-alikes in tests/meetings/pages, and the rest of the web does not exist. Make it before Kvaro, to outlive it.
class MeetingRig {
public:
    static constexpr auto meet_link = "https://meet.google.com/abc-defg-hij";
    static constexpr auto teams_link = "https://teams.microsoft.com/l/meetup-join/1";
    /// Asks to join without being clicked, as a user would by hand.
    static constexpr auto signed_in_meet_link = "https://meet.google.com/signed-in";

    /// What the host does with whoever asks, or has asked, to join.
    enum class Host { KeepsWaiting, Admits, Refuses, EndsMeeting };

    explicit MeetingRig(Host host = Host::Admits);
    /// Ends what is left of the browsers.
    ~MeetingRig();

    void decide(Host host);

    /// Waits until the pages have reported `fact` that many times, and gives the details of that report. The facts are
    /// "opened", "asked" (with the "name" typed) and "left", and on Meet "camera" and "muted". Both pages also
    /// ask for camera and microphone in their first script and again in the call, and report what they were given as
    /// "media-at-load" and "media-in-call": the "tracks" (each with "kind", "label" and "readyState") or an "error",
    /// and the labels of the browser's "devices". All have the "link".
    Json report(std::string_view fact, std::size_t count = 1) const;

    /// For links that behave in other ways.
    FakeServer& server() { return server_; }

    /// From now on each browser starts only once `let_browsers_start`, as a first start takes seconds.
    static void hold_browsers_back();
    static void let_browsers_start();
    /// Waits until that many browsers have been asked to start.
    static void await_browser_starts(std::size_t count);

    /// The process id of each browser started so far.
    static std::vector<int> browsers();
    /// The browsers and their helpers that are running.
    static std::vector<int> processes();

private:
    FakeServer server_{FakeServer::Scheme::Https};
};

}  // namespace kvaro::testing
