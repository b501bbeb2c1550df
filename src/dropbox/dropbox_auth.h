#pragma once

#include <string>

#include "base/result.h"

namespace kvaro {

class App;
class Dispatcher;

/// For work that runs without the page: the stored token, refreshed and saved first if it is about to expire.
Result<std::string> valid_dropbox_access_token(const App& app);

/// These keep nothing between calls: the page holds the verifier, checks the state and stores the tokens.
void add_dropbox_auth_commands(Dispatcher& commands);

}  // namespace kvaro
