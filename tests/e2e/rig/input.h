#pragma once

#include <string_view>

#include "json/value.h"

// Input sources for WebDriver's "actions" command.

namespace kvaro::testing {

enum class MouseButton { Left = 0, Right = 2 };

/// `point` has "x" and "y" within the page.
Json mouse_clicks(const Json& point, MouseButton button, int count);
Json key_strokes(std::string_view text);
Json key_chord(std::string_view chord);

}  // namespace kvaro::testing
