#include "shell/plugins/deep_link.h"

#include "shell/plugins/plugins.h"

namespace kvaro {

void CurrentDeepLink::set(std::string url) {
    const std::scoped_lock lock(mutex_);
    url_ = std::move(url);
}

std::optional<std::string> CurrentDeepLink::get() const {
    const std::scoped_lock lock(mutex_);
    return url_;
}

void add_deep_link_plugin(Dispatcher& commands) {
    commands.app().manage<CurrentDeepLink>();
    commands.sync("plugin:deep-link|get_current", +[](CurrentDeepLink& link) { return link.get(); });
}

}  // namespace kvaro
