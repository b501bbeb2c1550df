#pragma once

#include <memory>
#include <thread>
#include <utility>

#include "shell/gtk/main_thread.h"

namespace kvaro {

namespace detail {

template <auto function, class Signature = decltype(function)>
struct MainThreadCommand;

template <auto function, class Return, class... Parameters>
struct MainThreadCommand<function, Return (*)(Parameters...)> {
    static typename AsResult<Return>::Type call(Parameters... parameters) {
        return on_main_thread([&] { return function(std::forward<Parameters>(parameters)...); });
    }
};

}  // namespace detail

/// `function` as a command that runs on the main thread: `commands.sync("name", on_main<function>, {"key"})`.
template <auto function>
inline constexpr auto on_main = &detail::MainThreadCommand<function>::call;

/// Call on the main thread. The object also ends there, whichever thread lets go of it last.
template <class T, class... Args>
std::shared_ptr<T> make_main_thread_shared(Args&&... args) {
    const auto release = [main_thread = std::this_thread::get_id()](T* object) {
        std::unique_ptr<T> owned(object);
        if (std::this_thread::get_id() != main_thread)
            post_to_main_thread([owned = std::move(owned)] {});
    };
    return {std::make_unique<T>(std::forward<Args>(args)...).release(), release};
}

}  // namespace kvaro
