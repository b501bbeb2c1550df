#pragma once

#include <string_view>
#include <vector>

#include "context/access.h"
#include "context/assets.h"
#include "context/config.h"
#include "context/origin.h"

namespace kvaro {

struct IconPixels {
    int width = 0;
    int height = 0;
    /// Four bytes a pixel, rows from the top.
    std::string_view rgba;
};

/// Everything that is fixed when Kvaro is built. Never changed, so any thread may read it.
struct AppContext {
    Config config;
    PackageInfo package_info;
    EmbeddedAssets assets;
    IconPixels default_window_icon;
    AccessTable access;
    /// Run in this order in the top frame, before the page's own scripts. Each is followed by a NUL.
    std::vector<std::string_view> page_scripts;
};

AppContext generate_app_context();

}  // namespace kvaro
