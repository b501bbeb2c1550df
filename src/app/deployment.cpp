/*
 * Builds the deployment settings from their defaults, or from the JSON file that KVARO_DEPLOYMENT
 * names; a file that can't be read or parsed is an error, with no falling back to defaults.
 */
#include "app/deployment.h"

#include "json/json.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace kvaro {

Result<Deployment> load_deployment() {
    Deployment deployment;
    if (const auto path = platform::environment_variable("KVARO_DEPLOYMENT"); path && !path->empty()) {
        const std::string text = TRY(platform::read_text(*path), "Failed to read deployment settings {}: {}", *path);
        deployment = TRY(json::parse<Deployment>(text), "Failed to parse deployment settings {}: {}", *path);
        // A limit of nothing would end each transcriber at its first pause.
        if (deployment.transcriber_stall_seconds <= 0) {
            return fail("Failed to read deployment settings {}: transcriber_stall_seconds must be above 0, not {}",
                        *path, deployment.transcriber_stall_seconds);
        }
    }
    // Comes after the file, so that a folder given there wins and the platform is asked only when
    // none was.
    if (deployment.resources_dir.empty())
        deployment.resources_dir = TRY(platform::resources_dir(), "Failed to get resources directory: {}");
    return deployment;
}

}  // namespace kvaro
