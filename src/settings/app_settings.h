#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/field.h"

namespace kvaro {

struct McpServerConfig {
    std::string id;
    std::string name;
    std::string server_type;
    std::optional<std::string> command;
    std::optional<std::string> url;
    std::optional<std::map<std::string, std::string>> env;
    bool enabled = false;
    std::optional<bool> is_context_saving;

    static constexpr std::string_view record_name = "McpServerConfig";
    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &McpServerConfig::id},
            Field{"name", &McpServerConfig::name},
            Field{"server_type", &McpServerConfig::server_type},
            Field{"command", &McpServerConfig::command},
            Field{"url", &McpServerConfig::url},
            Field{"env", &McpServerConfig::env},
            Field{"enabled", &McpServerConfig::enabled},
            Field{"is_context_saving", &McpServerConfig::is_context_saving},
        };
    }
};

struct SlashCommand {
    std::string id;
    std::string name;
    std::optional<std::string> hint;
    std::string description;
    std::string content;

    static constexpr std::string_view record_name = "SlashCommand";
    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &SlashCommand::id},           Field{"name", &SlashCommand::name},
            Field{"hint", &SlashCommand::hint},       Field{"description", &SlashCommand::description},
            Field{"content", &SlashCommand::content},
        };
    }
};

struct EnvSnippet {
    std::string id;
    std::string name;
    std::string description;
    std::map<std::string, std::string> variables;

    static constexpr std::string_view record_name = "EnvSnippet";
    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &EnvSnippet::id},
            Field{"name", &EnvSnippet::name},
            Field{"description", &EnvSnippet::description},
            Field{"variables", &EnvSnippet::variables},
        };
    }
};

struct GoogleAccount {
    std::string id;
    std::string email;
    std::optional<std::string> display_name;
    /// The address of the profile picture.
    std::optional<std::string> picture;
    std::string access_token;
    /// Empty when Google issued none.
    std::string refresh_token;
    /// Seconds since the Unix epoch. Signed, so that a hand-edited time before 1970 only means an expired token.
    int64_t token_expiry = 0;
    /// When the user last signed in, in seconds since the Unix epoch.
    int64_t authorized_at = 0;

    static constexpr std::string_view record_name = "GoogleAccount";
    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &GoogleAccount::id},
            Field{"email", &GoogleAccount::email},
            Field{"display_name", &GoogleAccount::display_name, Omitted | Defaulted},
            Field{"picture", &GoogleAccount::picture, Omitted | Defaulted},
            Field{"access_token", &GoogleAccount::access_token},
            Field{"refresh_token", &GoogleAccount::refresh_token},
            Field{"token_expiry", &GoogleAccount::token_expiry},
            Field{"authorized_at", &GoogleAccount::authorized_at},
        };
    }
};

/// The content of `settings.json`. The initial values are those of a fresh installation.
///
/// Keys that nothing acts on, such as the first three lists, are still kept faithfully from load to save.
struct AppSettings {
    /// Whether the chat agent may run its tools without asking.
    bool auto_approve = false;
    std::string selected_model = "claude-sonnet-4-6";
    /// "none", "low", "normal", "high" or "max".
    std::string thinking_budget = "normal";
    std::vector<McpServerConfig> mcp_servers;
    std::vector<SlashCommand> slash_commands;
    std::vector<EnvSnippet> env_snippets;
    std::map<std::string, uint32_t> context_limits;
    /// The open vault: a folder, "gdrive://" and a folder id, or a text that begins "dropbox:".
    std::optional<std::string> vault_path;
    /// "local" (also when absent), "google_drive", "dropbox" or "git_drive".
    std::optional<std::string> vault_type;
    std::optional<std::string> local_vault_path;
    std::optional<std::string> gdrive_vault_path;
    std::optional<std::string> google_drive_folder_id;
    std::optional<std::vector<GoogleAccount>> google_accounts;
    std::optional<std::string> active_google_account_id;
    /// A shared drive; absent for the account's own.
    std::optional<std::string> active_drive_id;
    std::optional<std::string> active_drive_name;
    /// The drive last chosen, by account id; empty for the account's own.
    std::optional<std::map<std::string, std::string>> google_account_drive_preferences;
    /// Whether local edits of a Drive vault are uploaded automatically; absent counts as true.
    std::optional<bool> force_gdrive_sync;
    std::optional<std::string> git_vault_path;
    std::optional<std::string> google_client_id;
    std::optional<std::string> google_client_secret;
    std::optional<std::string> dropbox_app_key;
    std::optional<std::string> dropbox_app_secret;
    std::optional<std::string> dropbox_access_token;
    std::optional<std::string> dropbox_refresh_token;
    /// Seconds since the Unix epoch; before 1970 only means expired.
    std::optional<int64_t> dropbox_token_expiry;
    std::optional<std::string> dropbox_root_path;
    std::optional<std::string> dropbox_account_email;
    std::optional<std::string> dropbox_display_name;
    std::optional<std::string> meet_bot_email;
    std::optional<std::string> meet_bot_password;
    std::optional<std::string> meet_bot_access_token;
    std::optional<std::string> meet_bot_refresh_token;
    std::optional<uint64_t> meet_bot_token_expiry;
    std::optional<std::string> meet_bot_display_name;
    std::optional<std::string> meet_bot_browser;
    /// The folder for recordings; `meeting_recordings_path` serves when this is absent.
    std::optional<std::string> meeting_storage_path;
    std::optional<std::string> meeting_recordings_path;
    std::optional<std::string> meeting_transcripts_path;
    std::optional<std::string> meeting_summaries_path;
    /// A folder, or a text that begins "gdrive:" or "dropbox:".
    std::optional<std::string> meeting_transcript_export_path;
    bool meet_auto_join_enabled = false;
    /// "off", "confirm" or "auto"; otherwise `meet_auto_join_enabled` decides.
    std::optional<std::string> meet_auto_join_mode;
    /// Meetings are transcribed only when this is "local".
    std::string transcript_prep_storage = "local";
    /// The folder of the speech models.
    std::optional<std::string> transcript_model_path;
    /// "tiny", "base", "small", "medium" or "large".
    std::string transcript_model_size = "small";
    /// Whether the transcript of the system audio marks speaker turns.
    bool meet_system_tinydiarize = false;

    static constexpr std::string_view record_name = "AppSettings";
    static constexpr auto fields() {
        return std::tuple{
            Field{"auto_approve", &AppSettings::auto_approve},
            Field{"selected_model", &AppSettings::selected_model},
            Field{"thinking_budget", &AppSettings::thinking_budget},
            Field{"mcp_servers", &AppSettings::mcp_servers},
            Field{"slash_commands", &AppSettings::slash_commands},
            Field{"env_snippets", &AppSettings::env_snippets},
            Field{"context_limits", &AppSettings::context_limits},
            Field{"vault_path", &AppSettings::vault_path, Omitted | Defaulted},
            Field{"vault_type", &AppSettings::vault_type, Omitted | Defaulted},
            Field{"local_vault_path", &AppSettings::local_vault_path, Omitted | Defaulted},
            Field{"gdrive_vault_path", &AppSettings::gdrive_vault_path, Omitted | Defaulted},
            Field{"google_drive_folder_id", &AppSettings::google_drive_folder_id, Omitted | Defaulted},
            Field{"google_accounts", &AppSettings::google_accounts, Omitted | Defaulted},
            Field{"active_google_account_id", &AppSettings::active_google_account_id, Omitted | Defaulted},
            Field{"active_drive_id", &AppSettings::active_drive_id, Omitted | Defaulted},
            Field{"active_drive_name", &AppSettings::active_drive_name, Omitted | Defaulted},
            Field{"google_account_drive_preferences", &AppSettings::google_account_drive_preferences,
                  Omitted | Defaulted},
            Field{"force_gdrive_sync", &AppSettings::force_gdrive_sync, Omitted | Defaulted},
            Field{"git_vault_path", &AppSettings::git_vault_path, Omitted | Defaulted},
            Field{"google_client_id", &AppSettings::google_client_id, Omitted | Defaulted},
            Field{"google_client_secret", &AppSettings::google_client_secret, Omitted | Defaulted},
            Field{"dropbox_app_key", &AppSettings::dropbox_app_key, Omitted | Defaulted},
            Field{"dropbox_app_secret", &AppSettings::dropbox_app_secret, Omitted | Defaulted},
            Field{"dropbox_access_token", &AppSettings::dropbox_access_token, Omitted | Defaulted},
            Field{"dropbox_refresh_token", &AppSettings::dropbox_refresh_token, Omitted | Defaulted},
            Field{"dropbox_token_expiry", &AppSettings::dropbox_token_expiry, Omitted | Defaulted},
            Field{"dropbox_root_path", &AppSettings::dropbox_root_path, Omitted | Defaulted},
            Field{"dropbox_account_email", &AppSettings::dropbox_account_email, Omitted | Defaulted},
            Field{"dropbox_display_name", &AppSettings::dropbox_display_name, Omitted | Defaulted},
            Field{"meet_bot_email", &AppSettings::meet_bot_email, Omitted | Defaulted},
            Field{"meet_bot_password", &AppSettings::meet_bot_password, Omitted | Defaulted},
            Field{"meet_bot_access_token", &AppSettings::meet_bot_access_token, Omitted | Defaulted},
            Field{"meet_bot_refresh_token", &AppSettings::meet_bot_refresh_token, Omitted | Defaulted},
            Field{"meet_bot_token_expiry", &AppSettings::meet_bot_token_expiry, Omitted | Defaulted},
            Field{"meet_bot_display_name", &AppSettings::meet_bot_display_name, Omitted | Defaulted},
            Field{"meet_bot_browser", &AppSettings::meet_bot_browser, Omitted | Defaulted},
            Field{"meeting_storage_path", &AppSettings::meeting_storage_path, Omitted | Defaulted},
            Field{"meeting_recordings_path", &AppSettings::meeting_recordings_path, Omitted | Defaulted},
            Field{"meeting_transcripts_path", &AppSettings::meeting_transcripts_path, Omitted | Defaulted},
            Field{"meeting_summaries_path", &AppSettings::meeting_summaries_path, Omitted | Defaulted},
            Field{"meeting_transcript_export_path", &AppSettings::meeting_transcript_export_path, Omitted | Defaulted},
            Field{"meet_auto_join_enabled", &AppSettings::meet_auto_join_enabled, Defaulted},
            Field{"meet_auto_join_mode", &AppSettings::meet_auto_join_mode, Omitted | Defaulted},
            Field{"transcript_prep_storage", &AppSettings::transcript_prep_storage, Defaulted},
            Field{"transcript_model_path", &AppSettings::transcript_model_path, Omitted | Defaulted},
            Field{"transcript_model_size", &AppSettings::transcript_model_size, Defaulted},
            Field{"meet_system_tinydiarize", &AppSettings::meet_system_tinydiarize, Defaulted},
        };
    }
};

}  // namespace kvaro
