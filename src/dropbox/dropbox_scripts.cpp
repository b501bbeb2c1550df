#include "dropbox/dropbox_scripts.h"

#include <array>

#include "embedded/dropbox_common_script.h"
#include "embedded/dropbox_mkdir_script.h"
#include "embedded/dropbox_mkdir_vault_script.h"
#include "embedded/dropbox_new_script.h"
#include "embedded/dropbox_new_vault_script.h"
#include "embedded/dropbox_put_script.h"
#include "embedded/dropbox_put_vault_script.h"
#include "platform/files.h"
#include "vault/helper_scripts.h"
#include "vault/mirror.h"

namespace kvaro {
namespace {

constexpr std::array scripts{
    HelperScript{"dropbox-put", embedded::dropbox_put_script},
    HelperScript{"dropbox-new", embedded::dropbox_new_script},
    HelperScript{"dropbox-mkdir", embedded::dropbox_mkdir_script},
    HelperScript{"dropbox-new-vault", embedded::dropbox_new_vault_script},
    HelperScript{"dropbox-put-vault", embedded::dropbox_put_vault_script},
    HelperScript{"dropbox-mkdir-vault", embedded::dropbox_mkdir_vault_script},
};

Result<void> setup_dropbox_scripts_for_workspace(const App& app, const std::string& workspace,
                                                 const std::string& access_token) {
    const auto vault_root = dropbox_workspace_root(workspace);
    if (!vault_root)
        return fail("workspace must be a dropbox:… vault URI");
    const std::string folder = TRY(dropbox_mirror_folder(*vault_root), "dropbox scripts: mkdir: {}");
    TRY(platform::create_directories(folder), "dropbox scripts: mkdir: {}");
    TRY(save_in_mirror(folder, ".dropbox-token", access_token), "dropbox scripts: token: {}");
    TRY(save_in_mirror(folder, ".dropbox-vault-root", *vault_root), "dropbox scripts: vault root: {}");

    const Deployment& deployment = app.deployment();
    const std::string prelude =
        helper_prelude({{"API_BASE", deployment.dropbox_api_base}, {"CONTENT_BASE", deployment.dropbox_content_base}},
                       embedded::dropbox_common_script);
    for (const HelperScript& script : scripts)
        TRY(save_helper_script(folder, script, prelude), "dropbox scripts: write {}: {}", script.name);
    return {};
}

}  // namespace

void add_dropbox_script_commands(Dispatcher& commands) {
    commands.sync("setup_dropbox_scripts_for_workspace", setup_dropbox_scripts_for_workspace,
                  {"workspace", "accessToken"});
}

}  // namespace kvaro
