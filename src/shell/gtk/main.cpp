/*
 * Starts the program: it reads the command line, claims the data folder's single instance, and
 * only then loads the deployment, opens the display and runs the shell until Quit. A start that
 * finds no claim to take ends there with success, its arguments having been handed over.
 */
#include <gtk/gtk.h>

#include "app/identity.h"
#include "base/log.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "shell/cli_meet.h"
#include "shell/gtk/desktop_shell.h"

namespace kvaro {
namespace {

Result<void> open_display() {
    // Before GTK starts, which takes the window's class from this name.
    g_set_prgname("kvaro");
    g_set_application_name(product_name.data());
    if (!gtk_init_check(nullptr, nullptr))
        return fail("Cannot open a display. Start Kvaro from a desktop session, or set DISPLAY or WAYLAND_DISPLAY.");
    return {};
}

Result<void> run(const std::vector<std::string>& arguments, const CommandLine& command_line) {
    const std::string data_dir = TRY(app_data_dir());
    // Before the display is opened: handing over needs none.
    const auto instance = TRY(platform::SingleInstance::claim(data_dir, arguments));
    if (!instance)
        return {};

    Deployment deployment = TRY(load_deployment());
    TRY(open_display());
    DesktopShell shell(std::move(deployment), data_dir);
    // Declared after the shell and the instance, so it is destroyed first: the thread is joined
    // while both still exist.
    const std::jthread later_starts = instance->serve(std::bind_front(&DesktopShell::on_second_start, &shell));
    shell.run(command_line);
    return {};
}

}  // namespace
}  // namespace kvaro

int main(int argc, char** argv) {
    kvaro::platform::prepare_process();

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto command_line = kvaro::parse_command_line(arguments);
    if (!command_line)
        return command_line.error();
    if (const auto outcome = kvaro::run(arguments, *command_line); !outcome) {
        kvaro::log_error("[Kvaro] ❌ {}", outcome.error());
        return 1;
    }
}
