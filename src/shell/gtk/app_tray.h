#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/gtk/indicator.h"
#include "shell/gtk/object.h"

namespace kvaro {

/// Kvaro's own icon in the desktop's tray, which is the way back to a window that was closed.
class AppTray {
public:
    using Action = std::function<void()>;

    /// The desktop reads the icon from `icon_path` itself.
    AppTray(const std::string& icon_path, Action show, Action quit);
    ~AppTray();

private:
    GtkWidget* add_item(const char* label, Action& action);

    Action show_;
    Action quit_;
    GObjectPtr<GtkWidget> menu_;
    std::optional<Indicator> indicator_;
};

}  // namespace kvaro
