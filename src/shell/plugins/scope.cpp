#include "shell/plugins/scope.h"

#include <algorithm>

#include "base/text.h"

namespace kvaro {
namespace {

std::vector<std::string> patterns_of(const Json::Array& entries, std::string_view key) {
    std::vector<std::string> patterns;
    for (const Json& entry : entries) {
        if (const std::string* pattern = entry[key].as_string())
            patterns.push_back(*pattern);
    }
    return patterns;
}

bool matches(std::string_view pattern, std::string_view text) {
    const auto literals = split(pattern, '*');
    if (literals.size() == 1)
        return text == pattern;
    if (!text.starts_with(literals.front()))
        return false;
    for (size_t i = 0; i + 1 < literals.size(); ++i) {
        const size_t found = text.find(literals[i]);
        if (found == std::string_view::npos)
            return false;
        text.remove_prefix(found + literals[i].size());
    }
    return text.ends_with(literals.back());
}

}  // namespace

Scope::Scope(const AccessTable& table, std::string_view plugin, std::string_view key) {
    if (const auto scope = table.global_scopes.find(plugin); scope != table.global_scopes.end()) {
        allowed_ = patterns_of(scope->second.allow, key);
        denied_ = patterns_of(scope->second.deny, key);
    }
}

bool Scope::allows(std::string_view text) const {
    const auto covers = [&](std::string_view pattern) { return matches(pattern, text); };
    return std::ranges::any_of(allowed_, covers) && std::ranges::none_of(denied_, covers);
}

}  // namespace kvaro
