#include "platform/terminal.h"

#include "embedded/stay_open_script.h"

namespace kvaro::platform {

Result<void> open_terminal(const Command& command, AfterExit after_exit) {
    Command terminal = command;
    terminal.program = "x-terminal-emulator";
    if (after_exit == AfterExit::StayOpen)
        terminal.arguments = {"-e", "bash", "-c", std::string(embedded::stay_open_script), "kvaro", command.program};
    else
        terminal.arguments = {"-e", command.program};
    terminal.arguments.insert(terminal.arguments.end(), command.arguments.begin(), command.arguments.end());

    TRY(start_detached(terminal), "{}: {}", terminal.program);
    return {};
}

}  // namespace kvaro::platform
