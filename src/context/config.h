#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace kvaro {

inline constexpr std::string_view main_window_label = "main";

/// The system places a window and gives it its theme, and its size has no limits.
struct WindowConfig {
    std::string label;
    std::string title;
    /// In logical pixels.
    int width = 800;
    int height = 600;
    /// The least that the page is laid out for. None when 0.
    int min_width = 0;
    int min_height = 0;
    bool center = false;
    bool resizable = true;
    bool closable = true;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool decorations = true;
    bool drag_drop_enabled = true;
    bool devtools = true;
    bool fullscreen = false;
    bool maximized = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool skip_taskbar = false;

    // The Linux shell has no say in the rest: these values are what a window gets there.
    bool create = true;
    std::string url = "index.html";
    bool maximizable = true;
    bool minimizable = true;
    bool shadow = true;
    bool allow_link_preview = true;
    bool transparent = false;
    bool content_protected = false;
};

struct BuildConfig {
    std::string dev_url;
    std::string frontend_dist;
};

/// What a Windows executable says about itself.
struct WindowsVersionInfo {
    std::string company_name;
    std::string file_description;
    std::string product_name;
    std::string version;
    std::string numeric_version;
    int code_page = 0;
    std::string common_controls_version;
};

struct BundleConfig {
    bool active = false;
    std::string type;
    std::vector<std::string> icons;
    /// What the installer does where the web view's runtime is missing.
    std::string webview_install_mode;
    WindowsVersionInfo windows;
};

struct SecurityConfig {
    /// Patterns of the paths that the asset scheme serves.
    std::vector<std::string> asset_scope;
};

struct Config {
    std::string product_name;
    std::string version;
    std::string identifier;
    WindowConfig main_window;
    BuildConfig build;
    BundleConfig bundle;
    /// Settings by plug-in name.
    Json plugins;
    SecurityConfig security;
};

struct PackageInfo {
    std::string name;
    std::string version;
    std::string authors;
    std::string description;
    std::string package_name;
};

Config built_in_config();
PackageInfo built_in_package_info();

}  // namespace kvaro
