#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/deployment.h"

// The page that a link leads to is given the microphone, and any web page can send us a link. So these go by the host
// that a browser would really visit.

namespace kvaro {

enum class MeetingService { GoogleMeet, Teams };

struct MeetingLink {
    MeetingService service = MeetingService::GoogleMeet;
    /// Trimmed, and with a scheme.
    std::string url;

    bool operator==(const MeetingLink&) const = default;
};

/// Nothing unless the host is that of Meet or Teams, or lies under it. A Teams link may lack its scheme.
std::optional<MeetingLink> parse_meeting_link(const Deployment& deployment, std::string_view text);

/// The stricter test of the commands that take only Meet links. Gives the link trimmed.
Result<std::string> require_meet_url(const Deployment& deployment, std::string_view text);

/// What follows "https://" or "http://", which must be in lower case.
std::optional<std::string_view> after_web_scheme(std::string_view url);
/// The host and port at the start of an address that has lost its scheme.
std::string_view authority_of(std::string_view address);

}  // namespace kvaro
