/*
 * Pins the JSON form of the settings records: which keys are required, which get a default, how
 * absent values are written and how a refusal is worded. Each case gives expect_records a JSON
 * text and, where the result differs from it, a second text with the JSON written back or the
 * error. Records are read from an object or from an array in key order, and the two differ in what
 * may be missing.
 */
#include <gtest/gtest.h>

#include "settings/app_settings.h"
#include "support/record_cases.h"

namespace kvaro {
namespace {

using testing::expect_records;

// The numeric strings are key positions counted from 0, so swapped keys show up: vault_path holds
// "7" and transcript_model_size "45". The two expiry times sit at the ends of different ranges,
// the lowest signed and the highest unsigned 64-bit integer.
TEST(SettingsRecords, EveryKeyIsKeptInOrder) {
    expect_records<AppSettings>({
        {R"({"auto_approve":true,"selected_model":"1","thinking_budget":"2","mcp_servers":[],"slash_commands":[],)"
         R"("env_snippets":[],"context_limits":{"k":1},"vault_path":"7","vault_type":"8","local_vault_path":"9",)"
         R"("gdrive_vault_path":"10","google_drive_folder_id":"11","google_accounts":[],)"
         R"("active_google_account_id":"13","active_drive_id":"14","active_drive_name":"15",)"
         R"("google_account_drive_preferences":{"k":"v"},"force_gdrive_sync":true,"git_vault_path":"18",)"
         R"("google_client_id":"19","google_client_secret":"20","dropbox_app_key":"21","dropbox_app_secret":"22",)"
         R"("dropbox_access_token":"23","dropbox_refresh_token":"24","dropbox_token_expiry":-9223372036854775808,)"
         R"("dropbox_root_path":"26","dropbox_account_email":"27","dropbox_display_name":"28",)"
         R"("meet_bot_email":"29","meet_bot_password":"30","meet_bot_access_token":"31",)"
         R"("meet_bot_refresh_token":"32","meet_bot_token_expiry":18446744073709551615,)"
         R"("meet_bot_display_name":"34","meet_bot_browser":"35","meeting_storage_path":"36",)"
         R"("meeting_recordings_path":"37","meeting_transcripts_path":"38","meeting_summaries_path":"39",)"
         R"("meeting_transcript_export_path":"40","meet_auto_join_enabled":true,"meet_auto_join_mode":"42",)"
         R"("transcript_prep_storage":"43","transcript_model_path":"44","transcript_model_size":"45",)"
         R"("meet_system_tinydiarize":true})"},
    });
}

TEST(SettingsRecords, OnlyTheFirstSevenKeysAreRequired) {
    // After the seven required values, four keys come back with defaults and the other absent ones
    // are left out. A null transcript_model_size is refused before the missing keys are reported.
    // 4294967296 is one more than a u32 holds.
    expect_records<AppSettings>({
        {R"([true,"m","low",[],[],[],{}])",
         R"({"auto_approve":true,"selected_model":"m","thinking_budget":"low","mcp_servers":[],)"
         R"("slash_commands":[],"env_snippets":[],"context_limits":{},"meet_auto_join_enabled":false,)"
         R"("transcript_prep_storage":"local","transcript_model_size":"small","meet_system_tinydiarize":false})"},
        {R"([true,"m","low",[],[],[]])", "invalid length 6, expected struct AppSettings with 47 elements"},
        {R"({"auto_approve":true})", "missing field `selected_model`"},
        {R"({"transcript_model_size":null})", "invalid type: null, expected a string"},
        {R"({"context_limits":{"k":4294967296}})", "invalid value: integer `4294967296`, expected u32"},
    });
}

TEST(SettingsRecords, ListEntriesWriteAbsentValuesAsNull) {
    // An object may omit the optional keys, but an array must hold all eight values, even where
    // the last could be null.
    expect_records<McpServerConfig>({
        {R"({"id":"i","name":"n","server_type":"t","command":"c","url":"u","env":{},"enabled":true,)"
         R"("is_context_saving":false})"},
        {R"({"id":"i","name":"n","server_type":"t","enabled":true})",
         R"({"id":"i","name":"n","server_type":"t","command":null,"url":null,"env":null,"enabled":true,)"
         R"("is_context_saving":null})"},
        {R"(["i","n","t",null,null,null,true])", "invalid length 7, expected struct McpServerConfig with 8 elements"},
    });
    // A null hint is accepted, while an array that ends before it is refused at length 2.
    expect_records<SlashCommand>({
        {R"(["i","n",null,"d","c"])", R"({"id":"i","name":"n","hint":null,"description":"d","content":"c"})"},
        {R"(["i","n"])", "invalid length 2, expected struct SlashCommand with 5 elements"},
    });
    expect_records<EnvSnippet>({
        {R"({"id":"i","name":"n","description":"d","variables":{"A":"1"}})"},
        {R"(["i","n","d"])", "invalid length 3, expected struct EnvSnippet with 4 elements"},
    });
}

// A time that someone typed in by hand must cost no more than a sign-in, never every setting.
TEST(SettingsRecords, AccountsLeaveAbsentValuesOutAndTakeTimesBefore1970) {
    // The array ["i","e"] is reported as length 4, not 2: the absent display_name and picture are
    // passed over, and access_token at position 4 is the first value that cannot be missing. A
    // token_expiry of -1 is accepted; the refusal beside it is for authorized_at, one above the
    // i64 maximum.
    expect_records<GoogleAccount>({
        {R"({"id":"i","email":"e","display_name":"d","picture":"p","access_token":"a","refresh_token":"r",)"
         R"("token_expiry":-9223372036854775808,"authorized_at":9223372036854775807})"},
        {R"(["i","e",null,null,"a","",-1,9223372036854775808])",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"(["i","e",null,null,"a","",1,2])",
         R"({"id":"i","email":"e","access_token":"a","refresh_token":"","token_expiry":1,"authorized_at":2})"},
        {R"(["i","e"])", "invalid length 4, expected struct GoogleAccount with 8 elements"},
    });
}

}  // namespace
}  // namespace kvaro
