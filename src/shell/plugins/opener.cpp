#include "shell/plugins/opener.h"

#include "platform/desktop.h"
#include "shell/plugins/plugins.h"
#include "shell/plugins/scope.h"

namespace kvaro {
namespace {

struct UrlScope : Scope {
    explicit UrlScope(const AppContext& context) : Scope(context.access, "opener", "url") {}
};

Result<void> reveal_item_in_dir(const std::string& path) {
    TRY(platform::reveal_path(path), "Failed to reveal item: {}");
    return {};
}

}  // namespace

Result<void> open_allowed_url(const App& app, const std::string& url) {
    if (!app.state<UrlScope>().allows(url))
        return fail("URL not allowed: {}", url);
    // Its failures are sentences of their own.
    return platform::open_url(url);
}

void add_opener_plugin(Dispatcher& commands, const AppContext& context) {
    commands.app().manage<UrlScope>(context);
    commands.async("plugin:opener|open_url", open_allowed_url, {"url"});
    commands.async("plugin:opener|reveal_item_in_dir", reveal_item_in_dir, {"path"});
    commands.async("plugin:shell|open", open_allowed_url, {"url"});
}

}  // namespace kvaro
