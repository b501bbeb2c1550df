#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace kvaro::platform {

class Descriptor;

/// Keeps other processes that lock the same file out while it lives. A crash gives it up, and no child inherits it
/// unless it is started with Process::start_holding. A missing file is created; its folder must exist.
class FileLock {
public:
    /// Waits, interruptibly, for as long as another holds it.
    static Result<FileLock> acquire(const std::string& path);
    /// Nothing if another holds it.
    static Result<std::optional<FileLock>> try_acquire(const std::string& path);

private:
    friend class Process;
    explicit FileLock(std::shared_ptr<const Descriptor> file) : file_(std::move(file)) {}

    std::shared_ptr<const Descriptor> file_;
};

}  // namespace kvaro::platform
