/*
 * Logs that the meeting cannot be joined yet and starts nothing.
 */
#include "meetings/meet_join.h"

#include "base/log.h"

namespace kvaro {

void start_meet_join(App&, const MeetJoin& join) {
    log_error("[Kvaro] ❌ Joining meetings is not available yet: {}", join.url);
}

}  // namespace kvaro
