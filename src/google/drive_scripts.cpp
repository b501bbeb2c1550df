#include "google/drive_scripts.h"

#include <array>
#include <optional>

#include "base/log.h"
#include "embedded/gdrive_common_script.h"
#include "embedded/gdrive_get_script.h"
#include "embedded/gdrive_ls_script.h"
#include "embedded/gdrive_new_script.h"
#include "embedded/gdrive_put_script.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "vault/helper_scripts.h"
#include "vault/mirror.h"

namespace kvaro {
namespace {

constexpr std::array scripts{
    HelperScript{"gdrive-ls", embedded::gdrive_ls_script},
    HelperScript{"gdrive-get", embedded::gdrive_get_script},
    HelperScript{"gdrive-put", embedded::gdrive_put_script},
    HelperScript{"gdrive-new", embedded::gdrive_new_script},
};

Result<void> setup_gdrive_scripts(const App& app, const std::string& root_folder_id, const std::string& access_token,
                                  const std::optional<std::string>& drive_id) {
    const std::string folder = TRY(gdrive_mirror_folder(root_folder_id), "Failed to create gdrive dir: {}");
    TRY(platform::create_directories(folder), "Failed to create gdrive dir: {}");
    TRY(save_in_mirror(folder, ".gdrive-token", access_token), "Failed to write token file: {}");
    TRY(save_in_mirror(folder, ".gdrive-drive-id", drive_id.value_or("")), "Failed to write drive-id file: {}");

    const std::string prelude =
        helper_prelude({{"API_BASE", app.deployment().google_api_base}, {"ROOT_FOLDER_ID", root_folder_id}},
                       embedded::gdrive_common_script);
    for (const HelperScript& script : scripts)
        TRY(save_helper_script(folder, script, prelude), "Failed to write {}: {}", script.name);
    for (const HelperScript& script : scripts)
        log_info("[gdrive scripts] {}", platform::join_path(folder, script.name));
    return {};
}

}  // namespace

void add_drive_script_commands(Dispatcher& commands) {
    commands.sync("setup_gdrive_scripts", setup_gdrive_scripts, {"rootFolderId", "accessToken", "driveId"});
}

}  // namespace kvaro
