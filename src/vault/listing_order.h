#pragma once

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "base/text.h"

namespace kvaro {

/// Folders first, then by `name` without case.
template <class Entry>
std::vector<Entry> in_listing_order(std::vector<Entry> entries, bool Entry::* is_folder) {
    // Each name is lower-cased once. The index keeps equal names in the order they came.
    std::vector<std::tuple<bool, std::string, std::size_t>> keys;
    keys.reserve(entries.size());
    for (const Entry& entry : entries)
        keys.emplace_back(!(entry.*is_folder), to_lower(entry.name), keys.size());
    std::ranges::sort(keys);

    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const auto& [is_file, lower_name, index] : keys)
        sorted.push_back(std::move(entries[index]));
    return sorted;
}

}  // namespace kvaro
