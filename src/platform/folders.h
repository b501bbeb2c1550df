#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace kvaro::platform {

std::optional<std::string> environment_variable(const std::string& name);

/// The home folder as the environment has it; empty when it is unset or not Unicode.
std::string home_dir();

/// The home folder, for callers that must not fall back on the working folder.
Result<std::string> profile_dir();

/// Where applications keep their data, each in a folder of its own. It may not exist yet.
Result<std::string> user_data_dir();

/// The temporary folder that the user chose, else a private one in the system's.
Result<std::string> temp_dir();

/// Creates the folder if need be and closes it to other users. Fails with "Permission denied" if the name is taken by
/// a link, a file or someone else's folder.
Result<std::string> claim_private_folder(const std::string& path);

/// For the user's own data: creates the folder and its missing parents like create_directories, and makes the folder
/// itself the user's alone (0700), also when it was looser before. Links are followed.
Result<void> create_private_folder(const std::string& path);

/// ~/.kvaro, which holds the tokens and the crontab's scratch copy. Made the user's alone (0700), and so again where
/// group or others may write it: whoever can rename files there could have theirs read as ours. Its files are closed
/// to others too. Refused, saying what to do, where it is a link, not a folder, or another user's.
Result<std::string> kvaro_home_folder();

/// Takes group and other access from a folder and all it holds, which links are not followed out of. Nothing there
/// is no failure.
Result<void> close_to_others(const std::string& path);

/// claim_private_folder for the folder `name` in temp_dir().
Result<std::string> private_temp_folder(const std::string& name);

Result<std::string> executable_path();

/// The folder "resources" beside the executable.
Result<std::string> resources_dir();

}  // namespace kvaro::platform
