#include "platform/desktop.h"

#include "platform/files.h"
#include "platform/linux/os_error.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace kvaro::platform {
namespace {

Result<void> xdg_open(const std::string& target) {
    // It knows no "--" to end its options with.
    if (target.empty() || target.starts_with('-'))
        return os_error(EINVAL);
    TRY(start_detached({.program = "xdg-open", .arguments = {target}}), "Failed to start xdg-open: {}");
    return {};
}

}  // namespace

Result<void> open_url(const std::string& url) {
    return xdg_open(url);
}

Result<void> open_path(const std::string& path) {
    // Absolute, so that no name is taken for a URL.
    return xdg_open(TRY(canonical_path(path)));
}

Result<void> reveal_path(const std::string& path) {
    TRY(link_info(path));
    // Ending in "." or "..", what is opened can only be a folder.
    return open_path(file_name(path).empty() ? join_path(path, "..") : join_path(parent_path(path), "."));
}

}  // namespace kvaro::platform
