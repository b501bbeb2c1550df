#include "context/access.h"

#include "base/text.h"
#include "context/origin.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

AccessTable resolve(const Capability& capability) {
    return MUST(resolve_capability(build_permission_catalogue(), capability));
}

TEST(PermissionCatalogue, HoldsEveryPluginsPermissionsAndNoDanglingMember) {
    const PermissionCatalogue catalogue = build_permission_catalogue();
    std::vector<std::string> sizes;
    for (const auto& [plugin, manifest] : catalogue) {
        sizes.push_back(fmt::format("{} {}/{}", plugin, manifest.permissions.size(), manifest.sets.size()));
        EXPECT_THAT(expand_permission(catalogue, plugin + ":default"), IsOk());
        for (const auto& [set, members] : manifest.sets)
            EXPECT_THAT(expand_permission(catalogue, plugin + ':' + set), IsOkWith(SizeIs(2))) << set;
    }
    EXPECT_THAT(sizes, ElementsAre("core 0/0", "core:app 28/0", "core:event 8/0", "core:image 10/0", "core:menu 44/0",
                                   "core:path 16/0", "core:resources 2/0", "core:tray 22/0", "core:webview 36/0",
                                   "core:window 152/0", "deep-link 8/0", "dialog 10/0", "fs 136/151", "opener 7/0",
                                   "shell 10/0"));
    EXPECT_THAT(expand_permission(catalogue, "core:default"), IsOkWith(SizeIs(88)));
    for (const char* unknown : {"dialog:allow-print", "printer:default", "fs", ""})
        EXPECT_FALSE(expand_permission(catalogue, unknown)) << unknown;
}

TEST(PermissionCatalogue, DirectorySetsJoinCommandsWithPaths) {
    const struct {
        const char* reference;
        size_t commands;
        const char* paths;
    } cases[] = {
        {"fs:allow-document-read", 14, "$DOCUMENT $DOCUMENT/*"},
        {"fs:allow-temp-write-recursive", 10, "$TEMP $TEMP/**"},
        {"fs:allow-app-meta", 6, "$APPCONFIG $APPDATA $APPLOCALDATA $APPCACHE $APPLOG"},
        {"fs:default", 9, ""},
        {"fs:scope", 0, ""},
    };
    for (const auto& [reference, commands, paths] : cases) {
        SCOPED_TRACE(reference);
        AccessTable table = resolve({.permissions = {{reference}}});
        std::vector<std::string> allowed_paths;
        for (const Json& entry : table.global_scopes["fs"].allow)
            allowed_paths.push_back(entry["path"].string_or("?"));
        EXPECT_EQ(table.allowed.size(), commands);
        EXPECT_EQ(join(allowed_paths, " "), paths);
    }
}

TEST(AccessTable, ResolvesTheBuiltInCapability) {
    const AccessTable table = resolve(built_in_capability());
    std::vector<std::string> granted_twice;
    for (const auto& [key, grants] : table.allowed) {
        if (grants.size() == 2)
            granted_twice.push_back(key);
    }
    EXPECT_EQ(table.allowed.size(), 107u);
    EXPECT_THAT(granted_twice,
                ElementsAre("plugin:deep-link|get_current", "plugin:dialog|confirm", "plugin:dialog|open",
                            "plugin:dialog|save", "plugin:fs|exists", "plugin:fs|read_dir", "plugin:fs|read_text_file",
                            "plugin:opener|open_url", "plugin:shell|open"));
    EXPECT_THAT(table.denied, IsEmpty());
    ASSERT_EQ(table.global_scopes.size(), 2u);
    EXPECT_EQ(json::to_text(table.global_scopes.at("fs").allow), R"([{"path":"**"}])");
    EXPECT_EQ(json::to_text(table.global_scopes.at("opener").allow),
              R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])");
}

TEST(AccessTable, ADenialBeatsAGrant) {
    const AccessTable table = resolve({{"main"}, {{"dialog:deny-save"}, {"dialog:default"}}});
    EXPECT_TRUE(check_command_access(table, "plugin:dialog|open", "main", page_url));
    EXPECT_FALSE(check_command_access(table, "plugin:dialog|save", "main", page_url));
}

TEST(Origin, OnlyOurOwnIsLocal) {
    for (const char* url : {"app://kvaro", "app://kvaro/", "app://kvaro/a/b", "app://kvaro?a", "app://kvaro#a"})
        EXPECT_TRUE(is_local_url(url)) << url;
    for (const char* url : {"", "app://", "app://kvaro.example.com/", "app://kvaro@example.com/", "app://kvaro:1/",
                            "https://kvaro/", "https://example.com/app://kvaro/", "asset://localhost/a.html"})
        EXPECT_FALSE(is_local_url(url)) << url;
}

}  // namespace
}  // namespace kvaro::testing
