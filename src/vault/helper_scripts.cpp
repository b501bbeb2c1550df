/*
 * Makes each script complete in itself: helper_prelude joins the caller's values with the shared
 * shell code, and save_helper_script pastes that prelude into a script and saves it.
 */
#include "vault/helper_scripts.h"

#include "base/text.h"
#include "embedded/helper_prelude_script.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kvaro {

std::string helper_prelude(std::initializer_list<ShellVariable> variables, std::string_view common) {
    std::string assignments;
    for (const auto& [name, value] : variables)
        assignments += fmt::format("readonly {}={}\n", name, quote_for_shell(value));
    // The assignments lead, so that the shared code after them can already read the values.
    return join({assignments, embedded::helper_prelude_script, common}, "\n");
}

Result<void> save_helper_script(const std::string& folder, const HelperScript& script, std::string_view prelude) {
    // Matched together with its newline, so a script has to end that line with one.
    const std::string text = replace_all(script.text, "source common.sh\n", prelude);
    return platform::save_file(platform::join_path(folder, script.name), text, platform::Access::PrivateProgram,
                               platform::Links::Refuse);
}

}  // namespace kvaro
