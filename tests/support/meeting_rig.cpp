/*
 * Stands in for Google Meet and Teams: a local HTTPS server gives the pages, and shell wrappers on
 * the sandbox's PATH start the real Chromium with host rules that lead both sites there. The test
 * steers the pages through `/decision` and learns what happened from the requests to `/report/...`
 * that the server has kept. Wrappers and test share small files in the sandbox, which count
 * starts, list process ids and release browsers held back. Holding back replaces a wrapper that
 * the constructor installs, so it must come after it.
 */
#include "support/meeting_rig.h"

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "embedded/meet_page.h"
#include "embedded/meeting_page_script.h"
#include "embedded/teams_page.h"
#include "support/failure.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

namespace fs = std::filesystem;

FakeServer::Response text(std::string type, std::string_view body) {
    return {.headers = {{"Content-Type", std::move(type)}}, .body = std::string(body)};
}

/// Chromium's own sandbox is not to be had as root, nor in most containers. The features left out only cost time. Its
/// fake camera and microphone stand for the computer's own, which a bot must never hand to a meeting.
void install_chromium(uint16_t port) {
    // `exec` keeps the process id, so the number that `$$` has just written is the browser's own.
    const auto script = fmt::format(R"sh(
echo $$ >>'{0}'
exec /usr/bin/chromium --headless --no-sandbox --disable-gpu --disable-background-networking --no-proxy-server \
    --disable-component-update --password-store=basic --ignore-certificate-errors --disable-software-rasterizer \
    --use-fake-device-for-media-stream --use-fake-ui-for-media-stream \
    --disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup,InitialWebUI,SpareRendererForSitePerProcess \
    --host-resolver-rules='MAP meet.google.com 127.0.0.1:{1}, MAP teams.* 127.0.0.1:{1}, MAP * ~NOTFOUND, EXCLUDE 127.0.0.1' "$@"
)sh",
                                    sandbox_path("browser-pids"), port);
    for (const auto* name : {"google-chrome", "chromium"})
        install_program(name, script);
}

/// Helpers leave their parent and overwrite their environment, but stay in the working folder.
bool is_our_chromium(const fs::path& process) {
    // A process may end while it is looked at. The error code then leaves an empty path, which
    // does not start with "chrom", so the answer is false instead of an exception.
    std::error_code gone;
    return fs::read_symlink(process / "exe", gone).filename().string().starts_with("chrom") &&
           fs::read_symlink(process / "cwd", gone).string().starts_with(sandbox_path());
}

}  // namespace

MeetingRig::MeetingRig(Host host) {
    // Both sites share one port, so only the Host header tells which page is wanted.
    server_.on("GET", "/*", [](const FakeServer::Request& request) {
        const bool is_teams = request.header("Host").value_or("").starts_with("teams.");
        return text("text/html", is_teams ? embedded::teams_page : embedded::meet_page);
    });
    server_.on("GET", "/meeting.js", text("text/javascript", embedded::meeting_page_script));
    server_.on("POST", "/report/*", FakeServer::Response{});
    decide(host);
    install_chromium(server_.port());
}

MeetingRig::~MeetingRig() {
    // Searching by working folder also finds the helpers, which are not in `browser-pids`. The
    // server is a member, so it goes only after this body has run.
    for (const int process : processes())
        kill(process, SIGKILL);
}

void MeetingRig::decide(Host host) {
    // In the order of `Host`, whose number is the index: `Refuses` is 2 and gives "refused".
    constexpr std::array screens{"lobby", "call", "refused", "over"};
    server_.on("GET", "/decision", text("text/plain", screens.at(std::to_underlying(host))));
}

Json MeetingRig::report(std::string_view fact, std::size_t count) const {
    const auto path = fmt::format("/report/{}", fact);
    if (!eventually([&] { return server_.requests(path).size() >= count; }))
        abandon_test(fmt::format("The meeting's page never reported \"{}\"", fact));
    // `count` starts at 1: the second report is at index 1.
    return server_.requests(path)[count - 1].json();
}

void MeetingRig::hold_browsers_back() {
    // Each start adds one line break to `browser-starts` before it waits. The wrapper called
    // chromium then takes over, so the process id is listed only after the release.
    install_program(
        "google-chrome",
        fmt::format("echo >>'{0}'\nuntil [ -e '{1}' ]; do sleep 0.05; done\nexec '{2}' \"$@\"",
                    sandbox_path("browser-starts"), sandbox_path("browsers-may-start"), sandbox_path("bin/chromium")));
}

void MeetingRig::let_browsers_start() {
    put_file(sandbox_path("browsers-may-start"));
}

void MeetingRig::await_browser_starts(std::size_t count) {
    const std::string starts = sandbox_path("browser-starts");
    // One byte for each start, so three starts make a size of 3. The file is missing before the
    // first, and reading it then would end the test.
    const auto started = [&] { return fs::exists(starts) ? file_content(starts).size() : 0; };
    if (!eventually([&] { return started() >= count; }))
        abandon_test(fmt::format("Fewer than {} browsers were started", count));
}

std::vector<int> MeetingRig::browsers() {
    // Without the file the stream fails at once and the list is empty. Browsers that have ended
    // stay listed.
    std::ifstream pids(sandbox_path("browser-pids"));
    return {std::istream_iterator<int>(pids), {}};
}

std::vector<int> MeetingRig::processes() {
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        if (const auto id = parse_integer<int>(entry.path().filename().string()); id && is_our_chromium(entry))
            found.push_back(*id);
    }
    return found;
}

}  // namespace kvaro::testing
