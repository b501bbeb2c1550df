#pragma once

#include <string>

#include "app/app.h"

namespace kvaro {

/// Opens a web, mail or telephone link in the user's program for it, and refuses every other kind.
Result<void> open_allowed_url(const App& app, const std::string& url);

}  // namespace kvaro
