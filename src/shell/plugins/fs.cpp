#include <algorithm>

#include "base/text.h"
#include "base/utils.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "shell/plugins/plugins.h"
#include "shell/plugins/resources.h"
#include "shell/plugins/scope.h"

namespace kvaro {
namespace {

struct PathScope : Scope {
    explicit PathScope(const AppContext& context) : Scope(context.access, "fs", "path") {}

    Result<void> check(const std::string& path) const {
        if (!platform::is_absolute(path))
            return fail("Path is not absolute: {}", path);
        if (!allows(platform::normalize_path(path)))
            return fail("Path not allowed: {}", path);
        return {};
    }
};

/// What is left to read of a text file. Only synchronous commands use it, so it needs no lock.
struct TextLines {
    explicit TextLines(std::string content) : text(std::move(content)) {}

    std::string text;
    std::vector<std::string_view> all = lines(text);
    size_t next = 0;
};

Result<bool> exists(PathScope& scope, const std::string& path) {
    TRY(scope.check(path));
    return platform::exists(path);
}

Result<void> make_directory(PathScope& scope, const std::string& path) {
    TRY(scope.check(path));
    TRY(platform::create_directories(path), "Failed to create directory {}: {}", path);
    return {};
}

Result<Json::Array> read_dir(PathScope& scope, const std::string& path) {
    TRY(scope.check(path));
    auto entries = TRY(platform::list_directory(path), "Failed to read directory {}: {}", path);
    std::ranges::sort(entries, {}, &platform::DirectoryEntry::name);
    Json::Array listing;
    for (const auto& [name, kind] : entries) {
        listing.emplace_back(Json::Object{
            {"name", to_valid_utf8(name)},
            {"isDirectory", kind == platform::FileKind::Directory},
            {"isFile", kind == platform::FileKind::File},
            {"isSymlink", kind == platform::FileKind::Link},
        });
    }
    return listing;
}

Result<std::string> read_as_base64(PathScope& scope, const std::string& path) {
    TRY(scope.check(path));
    return base64_encode(TRY(platform::read_file(path), "Failed to read file {}: {}", path));
}

Result<std::string> read_text_file(PathScope& scope, const std::string& path) {
    TRY(scope.check(path));
    return TRY(platform::read_text(path), "Failed to read file {}: {}", path);
}

Result<ResourceId> open_lines(PathScope& scope, ResourceTable& resources, const std::string& path) {
    return resources.add(std::make_shared<TextLines>(TRY(read_text_file(scope, path))));
}

Result<std::optional<std::string>> next_line(ResourceTable& resources, ResourceId id) {
    const auto file = TRY(resources.get<TextLines>(id));
    if (file->next < file->all.size())
        return std::string(file->all[file->next++]);
    TRY(resources.close(id));
    return std::nullopt;
}

Result<void> write_text_file(PathScope& scope, const std::string& path, const std::string& content) {
    TRY(scope.check(path));
    TRY(platform::save_file(path, content), "Failed to write file {}: {}", path);
    return {};
}

}  // namespace

void add_fs_plugin(Dispatcher& commands, const AppContext& context) {
    commands.app().manage<PathScope>(context);
    commands.sync("plugin:fs|exists", exists, {"path"});
    commands.sync("plugin:fs|mkdir", make_directory, {"path"});
    commands.sync("plugin:fs|read_dir", read_dir, {"path"});
    commands.sync("plugin:fs|read_file", read_as_base64, {"path"});
    commands.sync("plugin:fs|read_text_file", read_text_file, {"path"});
    commands.sync("plugin:fs|read_text_file_lines", open_lines, {"path"});
    commands.sync("plugin:fs|read_text_file_lines_next", next_line, {"rid"});
    commands.sync("plugin:fs|write_text_file", write_text_file, {"path", "content"});
}

}  // namespace kvaro
