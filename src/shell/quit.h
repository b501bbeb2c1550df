#pragma once

#include <functional>

#include "app/dispatcher.h"

namespace kvaro {

/// How the program ends, as at SIGTERM: the page is told "shell:quitting" and has a moment to save. Called on any
/// thread; it must not block.
using QuitAction = std::function<void()>;

enum class RunningScriptsAre { Asked, Stopped };
enum class QuitRequest { Quitting, Asking };

/// Quit as the user asks for it, from the tray, the page or a window closed that no tray would bring back. While Run
/// now or Test runs a script, the page is asked to ask the user first, with "shell:confirm-quit", unless the user has
/// answered already or no page listens. A signal needs no such question, since sending one is a decision.
QuitRequest request_quit(App& app, RunningScriptsAre scripts);

/// Also the command "quit_app", for the page's Quit.
void add_quit_command(Dispatcher& commands, QuitAction quit);

}  // namespace kvaro
