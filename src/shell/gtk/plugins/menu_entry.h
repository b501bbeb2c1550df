#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "base/result.h"
#include "shell/gtk/object.h"

namespace kvaro {

/// A menu or one of its lines; a menu inside another is a submenu. For the main thread only.
class MenuEntry {
public:
    enum class Kind { Menu, Item, Check, Separator };
    using Pointer = std::shared_ptr<MenuEntry>;

    /// `action` runs when the user picks an Item or a Check.
    MenuEntry(Kind kind, std::string id, const std::string& text, std::function<void()> action = {});
    ~MenuEntry();

    Kind kind() const { return kind_; }
    const std::string& id() const { return id_; }
    GtkWidget* widget() const { return item_.get(); }
    GtkLabel* label() const { return GTK_LABEL(label_.get()); }
    const std::vector<Pointer>& children() const { return children_; }

    /// Fails unless this is a menu that can drop down.
    Result<GtkMenu*> dropdown() const;

    Result<bool> is_checked() const;
    Result<void> set_checked(bool checked);
    /// Null removes it.
    void set_icon(GdkPixbuf* icon);
    /// An empty text removes it.
    Result<void> set_accelerator(GtkAccelGroup* group, const std::string& text);

    /// A position past the end appends.
    Result<void> insert(Pointer child, size_t position);
    /// Null if there is no such position.
    Pointer remove_at(size_t position);

    /// Lays a menu's lines out as a bar at the top of `box`, until `hide_bar`.
    void show_as_bar(GtkBox* box);
    void hide_bar();

private:
    void move_children_to(GtkWidget* shell);

    Kind kind_;
    std::string id_;
    std::function<void()> action_;
    GObjectPtr<GtkWidget> item_;
    GObjectPtr<GtkWidget> icon_;
    GObjectPtr<GtkWidget> label_;
    GObjectPtr<GtkWidget> menu_;
    GObjectPtr<GtkWidget> bar_;
    GtkAccelKey accelerator_{};
    MenuEntry* parent_ = nullptr;
    std::vector<Pointer> children_;
};

}  // namespace kvaro
