#pragma once

#include <string>

#include <libayatana-appindicator/app-indicator.h>

#include "shell/gtk/object.h"

namespace kvaro {

/// An icon in the desktop's tray, there while this lives. For the main thread only.
class Indicator {
public:
    /// No two may share an `id`. The desktop reads the icon from `icon_path` itself, and shows none without a menu.
    Indicator(const std::string& id, const std::string& icon_path, GtkMenu* menu)
        : indicator_(app_indicator_new(id.c_str(), icon_path.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS)) {
        set_menu(menu);
        set_visible(true);
    }

    void set_menu(GtkMenu* menu) { app_indicator_set_menu(get(), menu); }
    void set_middle_click_item(GtkWidget* item) { app_indicator_set_secondary_activate_target(get(), item); }
    void set_icon(const std::string& path) { app_indicator_set_icon_full(get(), path.c_str(), ""); }
    /// Beside the icon, on desktops that have room for it.
    void set_label(const std::string& text) { app_indicator_set_label(get(), text.c_str(), ""); }
    void set_tooltip(const std::string& text) { app_indicator_set_title(get(), text.c_str()); }
    void set_visible(bool visible) {
        app_indicator_set_status(get(), visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    }

    const char* label() const { return app_indicator_get_label(get()); }
    const char* tooltip() const { return app_indicator_get_title(get()); }
    bool is_visible() const { return app_indicator_get_status(get()) == APP_INDICATOR_STATUS_ACTIVE; }

private:
    AppIndicator* get() const { return indicator_.get(); }

    GObjectPtr<AppIndicator> indicator_;
};

}  // namespace kvaro
