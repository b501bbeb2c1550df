#include "context/app_context.h"

#include <cstdlib>

#include "base/log.h"
#include "embedded/deep_link_script.h"
#include "embedded/dialog_script.h"
#include "embedded/fs_script.h"
#include "embedded/global_api_script.h"
#include "embedded/opener_script.h"
#include "embedded/shell_script.h"
#include "embedded/window_icon_pixels.h"

namespace kvaro {
namespace {

constexpr int broken_context_status = 101;

}  // namespace

AppContext generate_app_context() {
    auto access = resolve_capability(build_permission_catalogue(), built_in_capability());
    if (!access) {
        log_error("[Kvaro] ❌ the application context failed during creation: {}", access.error());
        std::_Exit(broken_context_status);
    }
    return {
        .config = built_in_config(),
        .package_info = built_in_package_info(),
        .assets = EmbeddedAssets(built_page()),
        .default_window_icon = {.width = 16, .height = 16, .rgba = embedded::window_icon_pixels},
        .access = std::move(*access),
        .page_scripts = {embedded::global_api_script, embedded::deep_link_script, embedded::dialog_script,
                         embedded::fs_script, embedded::opener_script, embedded::shell_script},
    };
}

}  // namespace kvaro
