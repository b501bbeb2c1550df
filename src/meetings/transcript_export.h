#pragma once

#include <string>

#include "app/app.h"
#include "settings/app_settings.h"

namespace kvaro {

/// Sends a copy, named after the transcript's folder, to where `meeting_transcript_export_path` says: a local folder,
/// "gdrive:…|folder:ID" or "dropbox:…|folder:/PATH". Without that setting there is nothing to do.
Result<void> export_transcript_from_settings(const App& app, const AppSettings& settings,
                                             const std::string& transcript_path);

}  // namespace kvaro
