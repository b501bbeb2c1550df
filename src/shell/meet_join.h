#pragma once

#include "meetings/conference_join.h"

namespace kvaro {

enum class JoinSource { Startup, SecondInstance, DeepLink };

/// For requests that nobody waits on. A failure goes to the page as "meet-bot:join-failed".
void start_meet_join(App& app, const MeetJoin& join, JoinSource source);

}  // namespace kvaro
