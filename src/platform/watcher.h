#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace kvaro::platform {

enum class ChangeKind {
    Created,  ///< Also given, perhaps twice, for what a folder holds when it appears.
    MovedIn,  ///< Renamed to this path, which may have replaced a file.
    Removed,  ///< Deleted, or renamed away.
    Touched,  ///< Its attributes changed, or a write is under way.
    Saved,    ///< Closed after being modified. A save_file is one of these.
    Unknown,  ///< Changes came too fast and some were lost. The path is the watched folder's.
};

struct Change {
    ChangeKind kind = ChangeKind::Unknown;
    /// Begins with the watched folder as it was given.
    std::string path;

    bool operator==(const Change&) const = default;
};

/// Reports the changes in a folder and everything below it, also behind links and in folders that appear later.
/// Reads and the scratch files of our own saves are never reported. For one thread at a time.
class Watcher {
public:
    static Result<Watcher> create();

    Watcher(Watcher&&) noexcept;
    Watcher& operator=(Watcher&&) noexcept;
    ~Watcher();

    /// Call once. Folders further down that are closed to us are passed over.
    Result<void> watch(const std::string& folder);

    /// Waits for a change, or fails with `cancelled()`. After any other failure the watch goes on.
    Result<Change> next();
    /// The same, but answers nothing once `timeout` has passed without a change.
    Result<std::optional<Change>> next_within(std::chrono::milliseconds timeout);

private:
    class State;
    explicit Watcher(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

}  // namespace kvaro::platform
