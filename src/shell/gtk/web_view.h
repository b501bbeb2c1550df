#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "shell/gtk/object.h"

namespace kvaro {

enum class Automation { Refused, Allowed };

/// An empty view that keeps its storage and caches in `data_dir`, and loads our page anew if its process dies.
GObjectPtr<WebKitWebView> create_web_view(const std::string& data_dir, Automation automation);

void load_own_page(WebKitWebView* view);

}  // namespace kvaro
