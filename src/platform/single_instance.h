#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"

namespace kvaro::platform {

/// While it lives, this is the one running program among all that name the same folder. A crash gives it up too.
class SingleInstance {
public:
    using Arguments = std::vector<std::string>;

    /// Gives nothing if another program is the one and has taken `arguments`; this one should then end.
    /// Keeps a private folder "instance" in `data_dir`, and creates both if need be.
    static Result<std::optional<SingleInstance>> claim(const std::string& data_dir, const Arguments& arguments);

    /// Hands over the arguments of each later start, on the worker returned. Starts that come while none is serving
    /// wait, so that they are not lost on a program that is starting up or quitting.
    [[nodiscard]] std::jthread serve(std::move_only_function<void(Arguments)> on_start) const;

private:
    struct State;
    explicit SingleInstance(std::shared_ptr<const State> state);

    std::shared_ptr<const State> state_;
};

}  // namespace kvaro::platform
