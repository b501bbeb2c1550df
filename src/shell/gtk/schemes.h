#pragma once

#include <webkit2/webkit2.h>

#include "shell/backend.h"

namespace kvaro {

/// Serves our page under "app", each file with the page's policy, and local files under "asset", both to our own page
/// alone.
void serve_schemes(WebKitWebView* view, Backend& backend);

}  // namespace kvaro
