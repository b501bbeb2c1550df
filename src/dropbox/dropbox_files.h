#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace kvaro {

class App;
class Dispatcher;

/// Replaces whatever file is at that path.
Result<void> dropbox_upload_bytes(const App& app, std::string_view dropbox_path, std::string content,
                                  std::string_view access_token);

/// Uploads, and downloads into the local mirror.
void add_dropbox_file_commands(Dispatcher& commands);

}  // namespace kvaro
