#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace kvaro {

/// The link that the program was last opened with.
class CurrentDeepLink {
public:
    void set(std::string url);
    std::optional<std::string> get() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> url_;
};

}  // namespace kvaro
