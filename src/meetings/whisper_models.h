#pragma once

#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "base/result.h"

namespace kvaro {

struct ModelFile {
    std::string path;
    std::string name;
};

/// Where the model of a size (tiny, base, small, medium or large, in any case) belongs in the folder `dir`.
Result<ModelFile> whisper_model_file_name(std::string_view dir, std::string_view size);
/// The same for the model that also marks speaker turns.
Result<ModelFile> tdrz_model_file_name(std::string_view dir, std::string_view size);
/// The size of both models that the set-up script fetches.
inline constexpr std::string_view setup_model_size = "small";

/// Checking for models, downloading them and cancelling that.
void add_model_commands(Dispatcher& commands);

}  // namespace kvaro
