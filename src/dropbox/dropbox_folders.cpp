/*
 * Handles the Dropbox account, folder listings and changes to paths through JSON calls. Each
 * command builds its request with `api_request`, sends it with the token the page passes in, and
 * turns the reply into a smaller record or just success. Nothing is kept between calls. Listing is
 * the one command that may send several requests, as it follows cursors until Dropbox reports no
 * more entries.
 */
#include "dropbox/dropbox_folders.h"

#include "app/dispatcher.h"
#include "app/web.h"
#include "base/text.h"
#include "dropbox/dropbox_paths.h"
#include "dropbox/records.h"
#include "vault/listing_order.h"

namespace kvaro {
namespace {

HttpRequest api_request(const App& app, std::string_view route, std::string_view access_token, const Json& body) {
    return json_request(HttpMethod::Post, fmt::format("{}/2/{}", app.deployment().dropbox_api_base, route),
                        access_token, body);
}

// Takes the first name that isn't blank: a display name of spaces with the familiar name "Ann"
// gives "Ann". If both are blank, given name and surname are joined.
std::string dropbox_account_display_name(const DropboxRpcName& name) {
    // The trimmed views point into `name`, so they are valid only while it lives.
    const auto trimmed = [](const std::optional<std::string>& text) { return text ? trim(*text) : ""; };
    for (const auto whole : {trimmed(name.display_name), trimmed(name.familiar_name)}) {
        if (!whole.empty())
            return std::string(whole);
    }
    // The outer trim removes the separator when one part is missing: a lone surname "Lee" gives
    // "Lee", not " Lee". With no names at all the result is empty.
    return std::string(trim(join({trimmed(name.given_name), trimmed(name.surname)}, " ")));
}

// Sends the request directly instead of through `fetch_record`, so that its errors can quote a
// limited part of the reply.
Result<DropboxAccountInfo> dropbox_get_current_account(const App& app, std::string_view access_token) {
    // The endpoint takes no arguments, hence the null body.
    auto response = TRY(platform::send(api_request(app, "users/get_current_account", access_token, nullptr)),
                        "Dropbox account request failed: {}");
    const auto body = TRY(response.read_text());
    // The body is read before the status is checked because an error reply carries its explanation
    // there.
    if (!response.is_success())
        return fail("Dropbox get_current_account HTTP {}: {}", response.status(), first_characters(body, 500));
    const auto account = json::parse<DropboxRpcCurrentAccount>(body);
    if (!account)
        return fail("Dropbox account parse error: {} — {}", account.error(), first_characters(body, 200));
    return DropboxAccountInfo{.account_id = account->account_id,
                              .email = account->email.value_or(""),
                              .display_name = dropbox_account_display_name(account->name)};
}

// The first page and the following ones differ only in the message for a request that couldn't be
// sent, so the caller supplies it.
Result<ListFolderResponse> fetch_page(HttpRequest request, fmt::format_string<const std::string&> unsent) {
    return fetch_record<ListFolderResponse>(std::move(request), {unsent, "Dropbox list_folder error ({}): {}"},
                                            "Failed to parse list_folder: {}");
}

// Lists one level of a folder, without its subfolders' contents. Any page that fails discards the
// entries gathered so far, so a caller never takes part of a folder for the whole.
Result<std::vector<DropboxEntry>> dropbox_list_folder(const App& app, std::string_view folder_path,
                                                      std::string_view access_token) {
    const Json::Object first{{"include_mounted_folders", true}, {"path", folder_path}, {"recursive", false}};
    auto page =
        TRY(fetch_page(api_request(app, "files/list_folder", access_token, first), "Dropbox list_folder failed: {}"));
    std::vector<DropboxEntry> entries;
    while (true) {
        // Moves the strings out of the page, which is replaced or dropped afterwards; its cursor
        // and `has_more` are untouched. Whatever is not tagged "folder" counts as a file.
        for (auto& [tag, name, path_lower] : page.entries)
            entries.push_back({std::move(path_lower), std::move(name), tag == "folder"});
        if (!page.has_more)
            break;
        // Without a cursor the rest can't be requested, and returning what has arrived would hide
        // missing entries.
        if (!page.cursor)
            return fail("Dropbox list_folder: missing cursor");
        const Json::Object next{{"cursor", *page.cursor}};
        page = TRY(fetch_page(api_request(app, "files/list_folder/continue", access_token, next),
                              "Dropbox list_folder/continue failed: {}"));
    }
    // Sorted only once all pages are in, since the order has to hold across page boundaries.
    return in_listing_order(std::move(entries), &DropboxEntry::is_folder);
}

// If the name is taken, Dropbox reports a conflict rather than choosing another name. The entry is
// built from Dropbox's reply, so it shows the path and name as stored there.
Result<DropboxEntry> dropbox_create_folder(const App& app, std::string_view parent_path, std::string_view name,
                                           std::string_view access_token) {
    constexpr WebFailureTexts texts{"Dropbox create_folder failed: {}", "Dropbox create_folder error ({}): {}"};
    const Json::Object body{{"autorename", false}, {"path", dropbox_child_path(parent_path, name)}};
    const auto created = TRY(fetch_record<Wrap>(api_request(app, "files/create_folder_v2", access_token, body), texts,
                                                "parse create_folder: {}"));
    return DropboxEntry{.path_lower = created.metadata.path_lower, .name = created.metadata.name, .is_folder = true};
}

// Works on files and folders alike; a folder goes with everything in it.
Result<void> dropbox_delete_path(const App& app, std::string_view path, std::string_view access_token) {
    constexpr WebFailureTexts texts{"Dropbox delete failed: {}", "Dropbox delete error ({}): {}"};
    const Json::Object body{{"path", path}};
    TRY(fetch(api_request(app, "files/delete_v2", access_token, body), texts));
    return {};
}

// A rename is a move within the same parent: "/notes/a.md" with the new name "b.md" goes to
// "/notes/b.md". The parent comes from the lower-case path, which is enough because Dropbox
// ignores case when it looks up paths. A taken name is an error here too.
Result<void> dropbox_rename(const App& app, std::string_view path_lower, std::string_view new_name,
                            std::string_view access_token) {
    constexpr WebFailureTexts texts{"Dropbox move failed: {}", "Dropbox move error ({}): {}"};
    const Json::Object body{
        {"allow_ownership_transfer", false},
        {"allow_shared_folder", false},
        {"autorename", false},
        {"from_path", path_lower},
        {"to_path", dropbox_child_path(dropbox_parent_path(path_lower), new_name)},
    };
    TRY(fetch(api_request(app, "files/move_v2", access_token, body), texts));
    return {};
}

}  // namespace

// The path helper is registered directly, so the page joins paths by the same rules that creating
// and renaming use here.
void add_dropbox_folder_commands(Dispatcher& commands) {
    commands.web("dropbox_get_current_account", dropbox_get_current_account, {"accessToken"});
    commands.web("dropbox_list_folder", dropbox_list_folder, {"folderPath", "accessToken"});
    commands.web("dropbox_create_folder", dropbox_create_folder, {"parentPath", "name", "accessToken"});
    commands.web("dropbox_delete_path", dropbox_delete_path, {"path", "accessToken"});
    commands.web("dropbox_rename", dropbox_rename, {"pathLower", "newName", "accessToken"});
    commands.sync("dropbox_join_path", dropbox_child_path, {"parentPath", "name"});
}

}  // namespace kvaro
