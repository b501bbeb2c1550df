/*
 * Registers the permission commands with fixed answers that query nothing: the check returns
 * default MediaPermissions, a request returns Unknown, and opening settings fails.
 */
#include "meetings/macos_permissions.h"

#include "meetings/records.h"

namespace kvaro {
namespace {

MediaPermissions check_macos_permissions() {
    return {};
}

PermissionStatus request_permission() {
    return PermissionStatus::Unknown;
}

Result<void> open_permission_settings() {
    return fail("Not supported on this platform");
}

}  // namespace

void add_permission_commands(Dispatcher& commands) {
    commands.async("check_macos_permissions", check_macos_permissions);
    // The microphone and screen recording commands share handlers, as their answers do not differ.
    commands.async("request_microphone_permission", request_permission);
    commands.async("request_screen_recording_permission", request_permission);
    commands.async("open_microphone_settings", open_permission_settings);
    commands.async("open_screen_recording_settings", open_permission_settings);
}

}  // namespace kvaro
