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

Result<void> open_terminal_or_explain(const Command& command, AfterExit after_exit, std::string_view by_hand) {
    auto opened = open_terminal(command, after_exit);
    if (!opened && opened.error().code == std::errc::no_such_file_or_directory)
        return fail("No terminal program was found to run this in. {}", by_hand);
    TRY(std::move(opened), "Failed to open terminal: {}");
    return {};
}

}  // namespace kvaro::platform
