#pragma once

#include <optional>
#include <string>

#include "json/field.h"

namespace kvaro {

/// An entry of the browser debugger's target list.
struct CdpTarget {
    std::string target_id;
    std::string type;
    std::string url;

    static constexpr std::string_view record_name = "CdpTarget";
    static constexpr auto fields() {
        return std::tuple{
            Field{"targetId", &CdpTarget::target_id},
            Field{"type", &CdpTarget::type},
            Field{"url", &CdpTarget::url},
        };
    }
};

/// What a bot's probe script saw in the meeting page.
struct LifecycleSnapshot {
    bool left = false;
    /// Entry was refused, or the bot was removed.
    bool denied = false;
    bool in_call = false;

    static constexpr std::string_view record_name = "LifecycleSnapshot";
    static constexpr auto fields() {
        return std::tuple{
            Field{"left", &LifecycleSnapshot::left, Defaulted},
            Field{"denied", &LifecycleSnapshot::denied, Defaulted},
            Field{"inCall", &LifecycleSnapshot::in_call, Defaulted},
        };
    }
};

enum class PermissionStatus { Granted, Denied, NotDetermined, Restricted, Unknown };

constexpr std::string_view json_name(PermissionStatus status) {
    switch (status) {
    case PermissionStatus::Granted: return "granted";
    case PermissionStatus::Denied: return "denied";
    case PermissionStatus::NotDetermined: return "notdetermined";
    case PermissionStatus::Restricted: return "restricted";
    case PermissionStatus::Unknown: break;
    }
    return "unknown";
}

struct MediaPermissions {
    PermissionStatus microphone = PermissionStatus::Unknown;
    PermissionStatus screen_recording = PermissionStatus::Unknown;

    static constexpr auto fields() {
        return std::tuple{
            Field{"microphone", &MediaPermissions::microphone},
            Field{"screen_recording", &MediaPermissions::screen_recording},
        };
    }
};

}  // namespace kvaro
