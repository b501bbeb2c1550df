#pragma once

#include <functional>

namespace kvaro {

/// Finds out whether the desktop shows tray icons, as Ayatana AppIndicator makes them: through a StatusNotifierWatcher
/// on the session bus that has a host registered. GNOME has none unless an extension adds it. Calls `answer` on the
/// main thread, from the event loop; for the main thread.
void find_tray_host(std::move_only_function<void(bool found)> answer);

}  // namespace kvaro
