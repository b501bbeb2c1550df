#include <cstdio>

#include "meetings/meet_os_recording.h"

/// Records into the working folder until its input ends.
int main() {
    kvaro::App app({}, [](std::string_view /*event*/, const std::string& /*payload*/) {});
    app.manage<kvaro::MeetRecordingState>();
    kvaro::start_meet_os_recording(app, ".", std::nullopt, std::nullopt);
    std::getchar();
}
