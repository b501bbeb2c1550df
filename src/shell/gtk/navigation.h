#pragma once

#include <webkit2/webkit2.h>

#include "app/app.h"

namespace kvaro {

/// From now on `view` shows nothing but our own page, and opens no windows. Links go to the user's browser.
void confine_to_own_page(WebKitWebView* view, App& app);

}  // namespace kvaro
