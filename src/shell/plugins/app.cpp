#include "shell/plugins/plugins.h"

namespace kvaro {

void add_app_plugin(Dispatcher& commands, const AppContext& context) {
    commands.app().manage<Config>(context.config);
    commands.app().manage<PackageInfo>(context.package_info);
    commands.sync("plugin:app|name", +[](PackageInfo& package) { return package.name; });
    commands.sync("plugin:app|version", +[](PackageInfo& package) { return package.version; });
    commands.sync("plugin:app|identifier", +[](Config& config) { return config.identifier; });
    commands.sync("plugin:app|bundle_type", +[](Config& config) { return config.bundle.type; });
    // The shell is part of Kvaro and has no version of its own.
    commands.sync("plugin:app|shell_version", get_app_version);
}

}  // namespace kvaro
