#pragma once

#include "meetings/conference_join.h"

namespace kvaro {

enum class JoinSource { Startup, SecondInstance, DeepLink };

/// Who decides on a join that a link or another start of the program asks for. Any web page can send a link, so it
/// must not end a meeting or send the notetaker anywhere on its own.
enum class OutsideJoins {
    /// The page asks the user, with "meet-bot:join-requested", and joins by the usual command.
    AskThePage,
    /// Without a page, as in the driver: it joins only when no meeting browser or recording would end.
    StartWhenIdle,
};

/// For requests that nobody waits on. A failure goes to the page as "meet-bot:join-failed".
void start_meet_join(App& app, const MeetJoin& join, JoinSource source, OutsideJoins decider);

}  // namespace kvaro
