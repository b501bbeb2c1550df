#pragma once

namespace kvaro {

/// Keeps GTK, and with it the page, light or dark as the desktop prefers. GTK 3 itself only follows the theme's name.
void follow_system_color_scheme();

}  // namespace kvaro
