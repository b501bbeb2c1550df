#pragma once

#include <webkit2/webkit2.h>

#include "app/app.h"

namespace kvaro {

/// Takes files dropped on `view` and emits "shell:files-dropped", since a page is never told their paths.
void report_dropped_files(WebKitWebView* view, App& app);

}  // namespace kvaro
