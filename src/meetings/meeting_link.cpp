#include "meetings/meeting_link.h"

#include <algorithm>

#include "base/text.h"

namespace kvaro {
namespace {

/// Empty unless `address` begins with a plain host name and perhaps a port. That rules out a user part, and all that
/// a browser would drop, decode or take for a slash.
std::string_view host_of(std::string_view address) {
    const std::string_view authority = authority_of(address);
    const auto [host, port] = split_once(authority, ':').value_or(std::pair{authority, std::string_view()});
    const bool is_plain = host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") == std::string_view::npos &&
                          port.find_first_not_of("0123456789") == std::string_view::npos;
    return is_plain ? host : "";
}

}  // namespace

std::optional<std::string_view> after_web_scheme(std::string_view url) {
    return strip_prefix(url, "https://").or_else([&] { return strip_prefix(url, "http://"); });
}

std::string_view authority_of(std::string_view address) {
    return address.substr(0, address.find_first_of("/?#"));
}

std::optional<MeetingLink> parse_meeting_link(const Deployment& deployment, std::string_view text) {
    const std::string url(trim(text));
    const std::string lower = to_ascii_lower(url);
    const auto address = after_web_scheme(lower);
    const std::string_view host = host_of(address.value_or(lower));
    const auto leads_to = [&](std::string_view service_host) {
        const std::string wanted = to_ascii_lower(service_host);
        return !host.empty() && (host == wanted || host.ends_with('.' + wanted));
    };

    if (address && leads_to(deployment.meet_host))
        return MeetingLink{MeetingService::GoogleMeet, url};
    if (std::ranges::any_of(deployment.teams_hosts, leads_to))
        return MeetingLink{MeetingService::Teams, address ? url : "https://" + url};
    return std::nullopt;
}

Result<std::string> require_meet_url(const Deployment& deployment, std::string_view text) {
    const std::string_view url = trim(text);
    if (url.empty())
        return fail("Meet URL is required");
    if (!after_web_scheme(url).value_or("").starts_with(deployment.meet_host + '/'))
        return fail("Invalid Google Meet URL");
    return std::string(url);
}

}  // namespace kvaro
