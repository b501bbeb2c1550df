#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/value.h"

namespace kvaro {

/// Entries in the plug-in's own form, such as {"path": ...} or {"url": ...}.
struct ScopeLists {
    Json::Array allow;
    Json::Array deny;
};

struct Permission {
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    ScopeLists scope;
};

/// Its members: identifiers of the same manifest, or "<plug-in>:<identifier>".
using PermissionSet = std::vector<std::string>;

template <class T>
using ByName = std::map<std::string, T, std::less<>>;

struct PluginManifest {
    PermissionSet default_set;
    ByName<Permission> permissions;
    ByName<PermissionSet> sets;
};

using PermissionCatalogue = ByName<PluginManifest>;

PermissionCatalogue build_permission_catalogue();

/// Points into the catalogue.
struct PluginPermission {
    std::string_view plugin;
    const Permission* permission = nullptr;
};

/// The permissions that a reference such as "fs:allow-exists" or "core:default" stands for, in order.
Result<std::vector<PluginPermission>> expand_permission(const PermissionCatalogue& catalogue,
                                                        std::string_view reference);

}  // namespace kvaro
