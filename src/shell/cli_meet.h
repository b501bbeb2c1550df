#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "meetings/conference_join.h"

namespace kvaro {

struct CommandLine {
    std::optional<MeetJoin> join;
    /// The desktop opens a `kvaro://` link by starting us with it.
    std::vector<std::string> links;
};

/// The meeting that this start of the program was asked to join.
struct MeetJoinOnStartup {
    std::optional<MeetJoin> join;
};

/// `arguments` leaves out the program's name. After printing help or a usage error, gives the code to exit with.
std::expected<CommandLine, int> parse_command_line(const std::vector<std::string>& arguments);

}  // namespace kvaro
