#include "chat/skill_store.h"

#include <algorithm>

#include "base/text.h"
#include "chat/claude_folder.h"
#include "chat/store_support.h"
#include "json/json.h"
#include "platform/files.h"

namespace kvaro {
namespace {

/// Empty for a line of the index that names no skill.
std::string_view indexed_slug(std::string_view line) {
    const auto path = strip_prefix(trim(line), "@skills/").value_or("");
    return path.substr(0, path.find('/'));
}

std::string_view without_markdown_endings(std::string_view name) {
    while (const auto shorter = strip_suffix(name, ".md"))
        name = *shorter;
    return name;
}

}  // namespace

std::string skill_dir(std::string_view slug) {
    return platform::join_path(skills_dir(), slug);
}

std::string skill_file_path(std::string_view slug) {
    return platform::join_path(skill_dir(slug), "SKILL.md");
}

Error invalid_skill_name(std::string_view slug) {
    return {fmt::format("Invalid skill name: '{}'. Use only letters, numbers, and hyphens.", slug)};
}

std::vector<std::string> get_skills() {
    const auto index = platform::read_text(skill_index_path()).value_or("");
    std::vector<std::string> slugs;
    for (const auto line : lines(index)) {
        const auto slug = indexed_slug(line);
        if (!slug.empty() && std::ranges::count(slugs, slug) == 0)
            slugs.emplace_back(slug);
    }
    return slugs;
}

std::vector<std::string> get_all_skills() {
    std::vector<std::string> slugs;
    for (const auto& name : entry_names(skills_dir())) {
        if (platform::exists(skill_file_path(name)))
            slugs.push_back(to_valid_utf8(name));
        else if (name.ends_with(".md") && !platform::is_directory(skill_dir(name)))
            slugs.push_back(to_valid_utf8(without_markdown_endings(name)));
    }
    std::ranges::sort(slugs);
    return slugs;
}

std::vector<std::string> get_builtin_skill_slugs() {
    return read_string_list(builtin_skills_path()).value_or(std::vector<std::string>());
}

std::vector<std::string> get_universal_skill_slugs() {
    auto slugs = read_string_list(universal_skills_path());
    return slugs ? *std::move(slugs) : get_all_skills();
}

Result<void> save_universal_skill_slugs(const std::vector<std::string>& slugs) {
    TRY(platform::create_directories(claude_dir()), "Failed to create dir: {}");
    TRY(platform::save_file(universal_skills_path(), json::to_pretty_text(slugs)),
        "Failed to write universal skills: {}");
    return {};
}

Result<void> add_skill_to_index(std::string_view slug) {
    const auto path = skill_index_path();
    std::string index;
    if (platform::exists(path))
        index = TRY(platform::read_file(path), "Failed to update kvaro-skills.md: {}");
    index += fmt::format("\n@skills/{}/SKILL.md\n", slug);

    auto saver = TRY(platform::FileSaver::create(path), "Failed to update kvaro-skills.md: {}");
    TRY(saver.append(index), "Failed to write to kvaro-skills.md: {}");
    TRY(saver.commit(), "Failed to write to kvaro-skills.md: {}");
    return {};
}

Result<void> remove_skill_from_index(std::string_view slug) {
    const auto path = skill_index_path();
    if (!platform::exists(path))
        return {};
    const auto index = TRY(platform::read_text(path), "Failed to read kvaro-skills.md: {}");
    auto kept = lines(index);
    std::erase_if(kept, [&](std::string_view line) { return indexed_slug(line) == slug; });
    TRY(platform::save_file(path, join(kept, "\n")), "Failed to update kvaro-skills.md: {}");
    return {};
}

}  // namespace kvaro
