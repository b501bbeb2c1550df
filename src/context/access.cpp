#include "context/access.h"

#include <algorithm>

#include "base/text.h"
#include "context/config.h"
#include "context/origin.h"

namespace kvaro {
namespace {

void append(ScopeLists& scope, const ScopeLists& more) {
    scope.allow.insert(scope.allow.end(), more.allow.begin(), more.allow.end());
    scope.deny.insert(scope.deny.end(), more.deny.begin(), more.deny.end());
}

bool is_granted(const AccessTable& table, std::string_view command, std::string_view window) {
    const auto grants = table.allowed.find(command);
    if (grants == table.allowed.end() || table.denied.contains(command))
        return false;
    return std::ranges::any_of(
        grants->second, [&](const CommandGrant& grant) { return std::ranges::count(grant.windows, window) > 0; });
}

}  // namespace

Capability built_in_capability() {
    return {
        .windows = {std::string(main_window_label), "meet-bot"},
        .permissions =
            {
                {"core:default"},
                {"deep-link:default"},
                {"deep-link:allow-get-current"},
                {"dialog:default"},
                {"dialog:allow-open"},
                {"dialog:allow-save"},
                {"dialog:allow-confirm"},
                {"fs:default"},
                {"fs:allow-exists"},
                {"fs:allow-read-dir"},
                {"fs:allow-read-text-file"},
                {"fs:allow-write-text-file"},
                {"fs:scope", {.allow = {Json::Object{{"path", "**"}}}}},
                {"opener:default"},
                {"opener:allow-open-url"},
                {"shell:default"},
                {"shell:allow-open"},
            },
    };
}

Result<AccessTable> resolve_capability(const PermissionCatalogue& catalogue, const Capability& capability) {
    AccessTable table;
    const CommandGrant grant{capability.windows};
    for (const auto& entry : capability.permissions) {
        for (const auto& [manifest, permission] : TRY(expand_permission(catalogue, entry.reference))) {
            const std::string plugin(strip_prefix(manifest, "core:").value_or(manifest));
            const std::string key_prefix = "plugin:" + plugin + '|';
            for (const std::string& command : permission->allowed_commands)
                table.allowed[key_prefix + command].push_back(grant);
            for (const std::string& command : permission->denied_commands)
                table.denied[key_prefix + command].push_back(grant);
            if (permission->allowed_commands.empty() && permission->denied_commands.empty()) {
                append(table.global_scopes[plugin], permission->scope);
                append(table.global_scopes[plugin], entry.scope);
            }
        }
    }
    return table;
}

Result<void> check_command_access(const AccessTable& table, std::string_view command, std::string_view window,
                                  std::string_view url) {
    if (!command.starts_with("plugin:") || (is_local_url(url) && is_granted(table, command, window)))
        return {};
    return fail("Command {} not allowed by ACL", command);
}

}  // namespace kvaro
