/*
 * Moves each piece of work to the heap and queues it on GLib's default main context, where its
 * single run also frees it.
 */
#include "shell/gtk/main_thread.h"

#include <glib.h>

namespace kvaro {

void post_to_main_thread(std::move_only_function<void()> work) {
    using Work = decltype(work);
    const auto run = [](void* posted) -> gboolean {
        (*std::unique_ptr<Work>(static_cast<Work*>(posted)))();
        return G_SOURCE_REMOVE;
    };
    g_idle_add_full(G_PRIORITY_DEFAULT, run, std::make_unique<Work>(std::move(work)).release(), nullptr);
}

}  // namespace kvaro
