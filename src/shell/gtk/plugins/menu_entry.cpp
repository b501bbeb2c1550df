/*
 * Keeps a tree of entries in step with the GTK widgets that show it. `insert` and `remove_at`
 * change `children_`, the child's `parent_` and the menu shell together, so that an index means
 * the same line in each. The shell in use is `bar_` while there is one and `menu_` otherwise;
 * showing or hiding the bar moves the same child widgets across. Children are shared, while
 * `parent_` is a bare pointer that is cleared when a child is taken out.
 */
#include "shell/gtk/plugins/menu_entry.h"

#include <algorithm>
#include <utility>

namespace kvaro {
namespace {

constexpr int icon_size = 16;
constexpr int icon_gap = 6;

GtkWidget* new_item(MenuEntry::Kind kind) {
    switch (kind) {
    case MenuEntry::Kind::Check: return gtk_check_menu_item_new();
    case MenuEntry::Kind::Separator: return gtk_separator_menu_item_new();
    default: return gtk_menu_item_new();
    }
}

// The parent drops its reference here, so the caller needs its own; an entry has one in `item_`.
void detach(GtkWidget* widget) {
    if (GtkWidget* parent = gtk_widget_get_parent(widget))
        gtk_container_remove(GTK_CONTAINER(parent), widget);
}

}  // namespace

MenuEntry::MenuEntry(Kind kind, std::string id, const std::string& text, std::function<void()> action)
    : kind_(kind),
      id_(std::move(id)),
      action_(std::move(action)),
      item_(retain(new_item(kind))),
      icon_(retain(gtk_image_new())),
      label_(retain(gtk_accel_label_new(text.c_str()))) {
    // A separator's icon and label stay outside the widget tree, but they exist, so `label` and
    // `set_icon` work for every kind.
    if (kind != Kind::Separator) {
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, icon_gap);
        gtk_box_pack_start(GTK_BOX(row), icon_.get(), false, false, 0);
        gtk_box_pack_start(GTK_BOX(row), label_.get(), true, true, 0);
        gtk_label_set_xalign(label(), 0);
        gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label()), widget());
        gtk_container_add(GTK_CONTAINER(widget()), row);
    }
    gtk_widget_show_all(widget());
    // Must follow `gtk_widget_show_all`, which would leave the empty icon visible and taking up
    // room.
    set_icon(nullptr);

    if (kind == Kind::Menu) {
        menu_ = retain(gtk_menu_new());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget()), menu_.get());
    } else {
        // `action_` is looked up at each activation, which lets `set_checked` silence it for a
        // while.
        const auto activate = [](GtkMenuItem*, MenuEntry* self) {
            if (self->action_)
                self->action_();
        };
        connect(widget(), "activate", activate, this);
    }
}

MenuEntry::~MenuEntry() {
    // The children may live on, and GTK would destroy them with their menu.
    while (remove_at(0)) {
    }
    hide_bar();
    gtk_widget_destroy(widget());
}

// While the bar is shown, the lines are in it and `menu_` is empty, so there is nothing to drop
// down.
Result<GtkMenu*> MenuEntry::dropdown() const {
    if (!menu_)
        return fail("{} is not a menu", id_);
    if (bar_)
        return fail("{} is in use as the menu bar", id_);
    return GTK_MENU(menu_.get());
}

Result<bool> MenuEntry::is_checked() const {
    if (kind_ != Kind::Check)
        return fail("{} is not a check item", id_);
    return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget())) != 0;
}

Result<void> MenuEntry::set_checked(bool checked) {
    // Called only to refuse entries of another kind.
    TRY(is_checked());
    auto action = std::exchange(action_, nullptr);  // GTK reports the change as if the user had made it.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget()), checked);
    action_ = std::move(action);
    return {};
}

void MenuEntry::set_icon(GdkPixbuf* icon) {
    const GObjectPtr<GdkPixbuf> scaled(icon ? gdk_pixbuf_scale_simple(icon, icon_size, icon_size, GDK_INTERP_BILINEAR)
                                            : nullptr);
    gtk_image_set_from_pixbuf(GTK_IMAGE(icon_.get()), scaled.get());
    gtk_widget_set_visible(icon_.get(), icon != nullptr);
}

Result<void> MenuEntry::set_accelerator(GtkAccelGroup* group, const std::string& text) {
    guint key = 0;
    GdkModifierType modifiers{};
    // Checked before the old accelerator goes, so an invalid text changes nothing. An empty text
    // gives key 0, which skips the adding below.
    gtk_accelerator_parse(text.c_str(), &key, &modifiers);
    if (!text.empty() && !gtk_accelerator_valid(key, modifiers))
        return fail("Invalid accelerator: {}", text);

    // `group` must be the one that the previous call was given, or the old accelerator is not
    // found in it.
    if (accelerator_.accel_key)
        gtk_widget_remove_accelerator(widget(), group, accelerator_.accel_key, accelerator_.accel_mods);
    accelerator_ = {key, modifiers};
    if (key)
        gtk_widget_add_accelerator(widget(), "activate", group, key, modifiers, GTK_ACCEL_VISIBLE);
    return {};
}

Result<void> MenuEntry::insert(Pointer child, size_t position) {
    if (!menu_)
        return fail("{} is not a menu", id_);
    if (child->parent_)
        return fail("{} is already in a menu", child->id_);
    // Starts at this entry, so it also refuses an entry put into itself. If A holds B, inserting A
    // into B visits B, then A, and fails; otherwise the two would own each other and never be
    // freed.
    for (const MenuEntry* ancestor = this; ancestor; ancestor = ancestor->parent_) {
        if (ancestor == child.get())
            return fail("{} cannot contain itself", child->id_);
    }
    position = std::min(position, children_.size());
    gtk_menu_shell_insert(GTK_MENU_SHELL((bar_ ? bar_ : menu_).get()), child->widget(), static_cast<int>(position));
    child->parent_ = this;
    children_.insert(children_.begin() + position, std::move(child));
    return {};
}

MenuEntry::Pointer MenuEntry::remove_at(size_t position) {
    if (position >= children_.size())
        return nullptr;
    Pointer child = std::move(children_[position]);
    children_.erase(children_.begin() + position);
    child->parent_ = nullptr;
    detach(child->widget());
    return child;
}

void MenuEntry::show_as_bar(GtkBox* box) {
    // Overwrites `bar_`, so an earlier bar has to be hidden first.
    bar_ = retain(gtk_menu_bar_new());
    move_children_to(bar_.get());
    gtk_box_pack_start(box, bar_.get(), false, false, 0);
    gtk_box_reorder_child(box, bar_.get(), 0);
    gtk_widget_show(bar_.get());
}

void MenuEntry::hide_bar() {
    if (!bar_)
        return;
    // The lines must leave before the bar is destroyed, or they would be destroyed with it.
    move_children_to(menu_.get());
    gtk_widget_destroy(bar_.get());
    bar_.reset();
}

void MenuEntry::move_children_to(GtkWidget* shell) {
    for (const Pointer& child : children_) {
        detach(child->widget());
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), child->widget());
    }
}

}  // namespace kvaro
