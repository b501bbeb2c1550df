#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/function_ref.h"
#include "base/result.h"

namespace kvaro::platform {

/// A port on 127.0.0.1, chosen by the system, for a browser to be redirected to.
class Listener {
public:
    static Result<Listener> create();

    Listener(Listener&&) noexcept;
    Listener& operator=(Listener&&) noexcept;
    ~Listener();

    Result<std::uint16_t> port() const;

    /// Waits for the head of one HTTP request, sends what `answer` makes of it, and closes the port. Connections that
    /// stay silent, as those do that a browser opens ahead of need, are passed over.
    Result<void> serve_once(FunctionRef<std::string(std::string_view head)> answer) &&;

private:
    struct State;
    explicit Listener(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

}  // namespace kvaro::platform
