#include "platform/desktop.h"

#include "base/text.h"
#include "platform/files.h"
#include "platform/linux/os_error.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace kvaro::platform {
namespace {

/// Long enough for an opener that starts the program itself to see it fail, short enough that a wait for one that
/// runs on is not noticed.
constexpr std::chrono::seconds opener_watch{2};

/// The last lines of what the opener said.
std::string last_words(std::string_view output) {
    constexpr std::size_t most_lines = 12;
    auto kept = lines(trim(output));
    if (kept.size() > most_lines)
        kept.erase(kept.begin(), kept.end() - most_lines);
    return join(kept, "\n");
}

/// `failure` is a sentence that says what did not start.
Result<void> xdg_open(const std::string& target, std::string_view failure) {
    // It knows no "--" to end its options with.
    if (target.empty() || target.starts_with('-'))
        return os_error(EINVAL);
    const auto ended = TRY(start_detached_watching({.program = "xdg-open", .arguments = {target}}, opener_watch),
                           "Failed to start xdg-open: {}");
    // One that ends well has handed the target over; one that runs on is the program itself, or waits for it.
    if (!ended || ended->status.success())
        return {};
    // A sentence first; the opener's own words are for a closer look.
    auto words = last_words(ended->output);
    if (words.empty()) {
        words = ended->status.code ? fmt::format("xdg-open ended with exit code {}.", *ended->status.code)
                                   : fmt::format("xdg-open ended with signal {}.", ended->status.signal);
    }
    return fail("{}\n\n{}", failure, words);
}

}  // namespace

Result<void> open_url(const std::string& url) {
    return xdg_open(url, "The browser could not be started.");
}

Result<void> open_path(const std::string& path) {
    // Absolute, so that no name is taken for a URL.
    return xdg_open(TRY(canonical_path(path)), "The program to open it with could not be started.");
}

Result<void> reveal_path(const std::string& path) {
    TRY(link_info(path));
    // Ending in "." or "..", what is opened can only be a folder.
    return open_path(file_name(path).empty() ? join_path(path, "..") : join_path(parent_path(path), "."));
}

}  // namespace kvaro::platform
