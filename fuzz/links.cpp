// Any web page can send us a deep link, and with it a meeting link whose page would be given the microphone.

#include <algorithm>
#include <memory>

#include <curl/curl.h>

#include "base/text.h"
#include "base/utils.h"
#include "meetings/meeting_link.h"
#include "support/fuzz.h"

namespace kvaro {
namespace {

/// A second opinion. Nothing for an address that curl would not visit.
std::optional<std::string> host_by_curl(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    // Browsers take a backslash for a slash.
    const std::string address = replace_all(url, "\\", "/");
    char* host = nullptr;
    if (curl_url_set(parsed.get(), CURLUPART_URL, address.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return std::nullopt;
    const std::unique_ptr<char, decltype(&curl_free)> owned(host, curl_free);
    return to_ascii_lower(host);
}

void check_meeting_link(std::string_view text) {
    static const Deployment deployment;
    const auto link = parse_meeting_link(deployment, text);
    if (const auto url = require_meet_url(deployment, text))
        REQUIRE(link == MeetingLink{MeetingService::GoogleMeet, *url});
    if (!link)
        return;

    REQUIRE(parse_meeting_link(deployment, link->url) == link);
    const std::string lower = to_ascii_lower(link->url);
    REQUIRE(lower.starts_with("https://") || lower.starts_with("http://"));
    if (const auto host = host_by_curl(link->url)) {
        const auto lies_under = [&](const std::string& trusted) { return ('.' + *host).ends_with('.' + trusted); };
        REQUIRE(link->service == MeetingService::GoogleMeet ? lies_under(deployment.meet_host)
                                                            : std::ranges::any_of(deployment.teams_hosts, lies_under));
    }
}

}  // namespace

void fuzz(std::string_view input) {
    check_meeting_link(input);
    if (const auto url = url_query_param(input, "url")) {
        REQUIRE(is_valid_utf8(*url));
        check_meeting_link(*url);
    }

    // No title of a meeting can pass for another parameter.
    const std::string link = "kvaro://meet-join?summary=" + percent_encode(input) + "&url=real";
    REQUIRE(url_query_param(link, "summary") == to_valid_utf8(input));
    REQUIRE(url_query_param(link, "url") == "real");
}

}  // namespace kvaro
