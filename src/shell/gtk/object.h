#pragma once

#include <memory>

#include <glib-object.h>

#include "base/owned.h"
#include "base/result.h"

namespace kvaro {

/// Owns one reference. The constructor takes over a reference that the caller has; `retain` makes a new one.
template <class T>
using GObjectPtr = Owned<T, g_object_unref>;

using GText = Owned<char, g_free>;

/// Also claims the floating reference of a new widget.
template <class T>
GObjectPtr<T> retain(T* object) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

/// Frees `error`.
[[nodiscard]] inline std::unexpected<Error> fail_with(GError* error) {
    const Owned<GError, g_error_free> owned(error);
    return fail("{}", error->message);
}

/// Connects a lambda without captures. Its last parameter receives `data`.
template <class Handler>
void connect(void* instance, const char* signal, Handler handler, void* data = nullptr) {
    g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(+handler), data, nullptr, GConnectFlags{});
}

}  // namespace kvaro
