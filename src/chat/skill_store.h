#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

// A skill is a folder, named by its slug, that holds a `SKILL.md`. The readers never fail: a file that is missing or
// damaged gives the default.

namespace kvaro {

/// Neither checks the slug.
std::string skill_dir(std::string_view slug);
std::string skill_file_path(std::string_view slug);

Error invalid_skill_name(std::string_view slug);

/// The skills that the index names, each once, in its order.
std::vector<std::string> get_skills();

/// The skills on disk, sorted. A Markdown file that lies directly in the skills folder counts as one.
std::vector<std::string> get_all_skills();

/// The shipped skills, which cannot be edited or deleted.
std::vector<std::string> get_builtin_skill_slugs();

/// The skills that agents get without equipping them: all, until the user first changes a scope.
std::vector<std::string> get_universal_skill_slugs();
Result<void> save_universal_skill_slugs(const std::vector<std::string>& slugs);

Result<void> add_skill_to_index(std::string_view slug);
Result<void> remove_skill_from_index(std::string_view slug);

}  // namespace kvaro
