#include "chat/store_support.h"

#include <algorithm>

#include "base/text.h"
#include "json/json.h"
#include "platform/files.h"

namespace kvaro {

bool is_valid_slug(std::string_view slug) {
    constexpr std::string_view allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    return !slug.empty() && slug.find_first_not_of(allowed) == std::string_view::npos;
}

Result<std::string> normalize_team_id(std::string_view team_id) {
    auto digits = replace_all(team_id, "-", "");
    if (digits.size() != 32 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return fail("Invalid team id");
    return digits;
}

std::vector<std::string> entry_names(const std::string& folder) {
    auto entries = platform::list_directory(folder);
    if (!entries)
        return {};
    std::vector<std::string> names;
    for (auto& entry : *entries)
        names.push_back(std::move(entry.name));
    std::ranges::sort(names);
    return names;
}

Result<std::vector<std::string>> read_string_list(const std::string& path) {
    const auto text = TRY(platform::read_text(path));
    return json::parse<std::vector<std::string>>(text);
}

}  // namespace kvaro
