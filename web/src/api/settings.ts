import { invoke } from "./bridge";

export type ThinkingLevel = "none" | "low" | "normal" | "high" | "max";

export interface GoogleAccount {
  id: string;
  email: string;
  display_name?: string;
  picture?: string;
  access_token: string;
  refresh_token: string;
  /** Seconds since the Unix epoch, like every time in the settings. */
  token_expiry: number;
  authorized_at: number;
}

/**
 * The keys that the page has a use for; `src/settings/app_settings.h` explains them.
 * The record holds more, which must travel from load to save untouched.
 */
export interface AppSettings {
  auto_approve: boolean;
  selected_model: string;
  thinking_budget: ThinkingLevel;
  vault_path?: string;
  vault_type?: "local" | "google_drive" | "dropbox" | "git_drive";
  local_vault_path?: string;
  gdrive_vault_path?: string;
  google_drive_folder_id?: string;
  google_accounts?: GoogleAccount[];
  active_google_account_id?: string;
  active_drive_id?: string;
  active_drive_name?: string;
  google_account_drive_preferences?: Record<string, string>;
  force_gdrive_sync?: boolean;
  git_vault_path?: string;
  google_client_id?: string;
  google_client_secret?: string;
  dropbox_app_key?: string;
  dropbox_app_secret?: string;
  dropbox_access_token?: string;
  dropbox_refresh_token?: string;
  dropbox_token_expiry?: number;
  dropbox_root_path?: string;
  dropbox_account_email?: string;
  dropbox_display_name?: string;
  meet_bot_display_name?: string;
  meet_bot_browser?: string;
  meeting_storage_path?: string;
  meeting_recordings_path?: string;
  meeting_transcript_export_path?: string;
  meet_auto_join_enabled: boolean;
  meet_auto_join_mode?: string;
  transcript_prep_storage: string;
  transcript_model_path?: string;
  transcript_model_size: string;
  meet_system_tinydiarize: boolean;
}

export const loadSettings = () => invoke<AppSettings>("load_settings");

/** Replaces all the settings. Views use `updateSettings` instead. */
export const saveSettings = (settings: AppSettings) => invoke("save_settings", { settings });
