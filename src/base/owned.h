#pragma once

#include <memory>

namespace kvaro {

template <auto... Steps>
struct Release {
    void operator()(auto* handle) const { (Steps(handle), ...); }
};

/// Owns what a C library hands out, and gives it to each of `Steps` at the end: `Owned<GBytes, g_bytes_unref>`.
template <class T, auto... Steps>
using Owned = std::unique_ptr<T, Release<Steps...>>;

}  // namespace kvaro
