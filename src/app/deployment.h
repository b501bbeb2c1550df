/*
 * Gathers into one record the settings that vary by installation, so that a JSON file can replace
 * built-in values without a rebuild. The member initialisers are the defaults, and fields() pairs
 * each member with its JSON key for the code that reads records. load_deployment() gives callers
 * the merged result. A setting therefore lives in two places here, its declaration and its entry
 * in fields(), and needs both to be configurable.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "json/field.h"

namespace kvaro {

/// What differs between installations: addresses of outside services, OAuth clients and the resources folder.
struct Deployment {
    std::string google_auth_url = "https://accounts.google.com/o/oauth2/v2/auth";
    std::string google_token_url = "https://oauth2.googleapis.com/token";
    // The bases here end without a slash, so a path appended to one has to bring its own.
    std::string google_api_base = "https://www.googleapis.com";
    std::string gmail_api_base = "https://gmail.googleapis.com";
    std::string dropbox_auth_base = "https://www.dropbox.com";
    std::string dropbox_api_base = "https://api.dropboxapi.com";
    // Dropbox serves file contents from a host of its own, apart from its other API calls, so the
    // two bases are set separately.
    std::string dropbox_content_base = "https://content.dropboxapi.com";

    // The user's own settings win over these four.
    std::string google_client_id;
    std::string google_client_secret;
    std::string dropbox_app_key;
    std::string dropbox_app_secret;

    std::string meet_host = "meet.google.com";
    // A list, since Teams meetings are found under more than one host. A list in the file has to
    // name each host that is still wanted.
    std::vector<std::string> teams_hosts = {"teams.microsoft.com", "teams.live.com"};

    // Ends in a slash, so a file name can follow directly, whereas the tdrz address below already
    // names a whole file.
    std::string whisper_model_download_url = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/";
    std::string tdrz_model_download_url =
        "https://huggingface.co/akashmjn/tinydiarize-whisper.cpp/resolve/main/ggml-small.en-tdrz.bin";
    // Empty unless the deployment file gives it, as is the checksum that goes with it.
    std::string whisper_archive_url;
    std::string whisper_archive_sha256;
    /// The transcriber is ended once it has used no processor time for this long.
    std::int64_t transcriber_stall_seconds = 300;

    std::string resources_dir;

    static constexpr std::string_view record_name = "Deployment";
    // The strings are the keys of the JSON file and are independent of the C++ names: renaming a
    // member is harmless to existing files as long as its string stays the same.
    static constexpr auto fields() {
        return std::tuple{
            Field{"google_auth_url", &Deployment::google_auth_url, Defaulted},
            Field{"google_token_url", &Deployment::google_token_url, Defaulted},
            Field{"google_api_base", &Deployment::google_api_base, Defaulted},
            Field{"gmail_api_base", &Deployment::gmail_api_base, Defaulted},
            Field{"dropbox_auth_base", &Deployment::dropbox_auth_base, Defaulted},
            Field{"dropbox_api_base", &Deployment::dropbox_api_base, Defaulted},
            Field{"dropbox_content_base", &Deployment::dropbox_content_base, Defaulted},
            Field{"google_client_id", &Deployment::google_client_id, Defaulted},
            Field{"google_client_secret", &Deployment::google_client_secret, Defaulted},
            Field{"dropbox_app_key", &Deployment::dropbox_app_key, Defaulted},
            Field{"dropbox_app_secret", &Deployment::dropbox_app_secret, Defaulted},
            Field{"meet_host", &Deployment::meet_host, Defaulted},
            Field{"teams_hosts", &Deployment::teams_hosts, Defaulted},
            Field{"whisper_model_download_url", &Deployment::whisper_model_download_url, Defaulted},
            Field{"tdrz_model_download_url", &Deployment::tdrz_model_download_url, Defaulted},
            Field{"whisper_archive_url", &Deployment::whisper_archive_url, Defaulted},
            Field{"whisper_archive_sha256", &Deployment::whisper_archive_sha256, Defaulted},
            Field{"transcriber_stall_seconds", &Deployment::transcriber_stall_seconds, Defaulted},
            Field{"resources_dir", &Deployment::resources_dir, Defaulted},
        };
    }
};

/// The defaults, overridden by the JSON file that `KVARO_DEPLOYMENT` names.
Result<Deployment> load_deployment();

}  // namespace kvaro
