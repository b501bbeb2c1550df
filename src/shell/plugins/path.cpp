#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "shell/plugins/plugins.h"

namespace kvaro {
namespace {

std::string join_parts(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts)
        path = platform::join_path(path, part);
    return platform::normalize_path(path);
}

Result<std::string> resolve(const std::vector<std::string>& parts) {
    std::string path = join_parts(parts);
    if (platform::is_absolute(path))
        return path;
    const std::string working_dir = TRY(platform::canonical_path("."), "Failed to get working directory: {}");
    return join_parts({working_dir, path});
}

Result<std::string> resolve_directory(const App& app, std::string_view name) {
    if (name == "home")
        return platform::profile_dir();
    if (name == "data")
        return platform::user_data_dir();
    if (name == "appData")
        return get_app_data_dir(app);
    if (name == "temp")
        return platform::temp_dir();
    if (name == "resource")
        return app.deployment().resources_dir;
    return fail("Unknown directory: {}", name);
}

}  // namespace

void add_path_plugin(Dispatcher& commands) {
    commands.sync("plugin:path|basename", platform::file_name, {"path"});
    commands.sync("plugin:path|dirname", platform::parent_path, {"path"});
    commands.sync("plugin:path|extname", platform::extension, {"path"});
    commands.sync("plugin:path|is_absolute", platform::is_absolute, {"path"});
    commands.sync("plugin:path|normalize", platform::normalize_path, {"path"});
    commands.sync("plugin:path|join", join_parts, {"paths"});
    commands.sync("plugin:path|resolve", resolve, {"paths"});
    commands.sync("plugin:path|resolve_directory", resolve_directory, {"directory"});
}

}  // namespace kvaro
