#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "context/permissions.h"

namespace kvaro {

/// Permissions given to our own page in the windows with these labels. A remote page can be given none.
struct Capability {
    struct Entry {
        /// As expand_permission takes it.
        std::string reference;
        /// Added to the plug-in's global scope.
        ScopeLists scope;
    };

    std::vector<std::string> windows;
    std::vector<Entry> permissions;
};

struct CommandGrant {
    std::vector<std::string> windows;
};

struct AccessTable {
    /// By command key, as in "plugin:fs|exists": one grant for each permission that names the command.
    ByName<std::vector<CommandGrant>> allowed;
    ByName<std::vector<CommandGrant>> denied;
    /// By plug-in name.
    ByName<ScopeLists> global_scopes;
};

Capability built_in_capability();

Result<AccessTable> resolve_capability(const PermissionCatalogue& catalogue, const Capability& capability);

/// Refuses a plug-in command unless it is granted to the page at `url` in `window`. The application's own commands
/// always pass.
Result<void> check_command_access(const AccessTable& table, std::string_view command, std::string_view window,
                                  std::string_view url);

}  // namespace kvaro
