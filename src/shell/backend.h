#pragma once

#include <string>

#include "app/app.h"
#include "app/dispatcher.h"

namespace kvaro {

/// A command as the page sends it.
struct Request {
    std::string command;
    Json arguments;
};

/// All of Kvaro but its window: what the desktop program and the driver have in common. Destroying it is Quit.
class Backend {
public:
    /// Registers every feature's states and commands.
    Backend(Deployment deployment, EventSink sink);

    /// The one-time step before the first command is served.
    void app_setup();

    void handle(Request request, Respond respond) const;

private:
    App app_;
    Dispatcher commands_{app_};
};

}  // namespace kvaro
