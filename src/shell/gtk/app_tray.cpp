#include "shell/gtk/app_tray.h"

#include "app/identity.h"

namespace kvaro {

AppTray::AppTray(const std::string& icon_path, Action show, Action quit)
    : show_(std::move(show)), quit_(std::move(quit)), menu_(retain(gtk_menu_new())) {
    GtkWidget* const show_item = add_item("Show", show_);
    add_item("Quit", quit_);
    indicator_.emplace(std::string(product_identifier), icon_path, GTK_MENU(menu_.get()));
    indicator_->set_tooltip(std::string(product_name));
    indicator_->set_middle_click_item(show_item);
}

AppTray::~AppTray() {
    indicator_.reset();
    gtk_widget_destroy(menu_.get());
}

GtkWidget* AppTray::add_item(const char* label, Action& action) {
    GtkWidget* const item = gtk_menu_item_new_with_label(label);
    connect(item, "activate", [](GtkMenuItem*, Action* chosen) { (*chosen)(); }, &action);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), item);
    gtk_widget_show(item);
    return item;
}

}  // namespace kvaro
