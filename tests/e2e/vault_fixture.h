#pragma once

#include <filesystem>
#include <string>

#include "e2e/rig/window.h"
#include "settings/settings.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {

/// Saves settings with which the next `Window` opens `folder` as its vault. Makes the folder, and gives it back.
inline std::string use_vault(const std::string& folder = sandbox_path("vault"), const std::string& type = "local") {
    std::filesystem::create_directories(folder);
    MUST(save_settings(TestApp().app, {.vault_path = folder, .vault_type = type}));
    return folder;
}

/// An entry of the vault's tree.
inline Css row(const std::string& name) {
    return {"[role=treeitem][aria-label='" + name + "']"};
}

}  // namespace kvaro::testing
