#include <algorithm>
#include <array>
#include <iterator>

#include "app/app.h"
#include "app/web.h"
#include "base/text.h"
#include "google/google_drive.h"

namespace kvaro {
namespace {

constexpr WebFailureTexts listing_texts{"Drive API request failed: {}", "Drive API error ({}): {}"};

constexpr auto export_extensions = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"application/vnd.google-apps.document", "docx"},
    {"application/vnd.google-apps.spreadsheet", "xlsx"},
    {"application/vnd.google-apps.presentation", "pptx"},
    {"application/vnd.google-apps.form", "gform"},
    {"application/vnd.google-apps.drawing", "gdraw"},
    {"application/vnd.google-apps.script", "gs"},
    {"application/vnd.google-apps.site", "gsite"},
});

std::optional<std::string_view> google_apps_export_extension(std::string_view mime_type) {
    for (const auto& [type, extension] : export_extensions) {
        if (type == mime_type)
            return extension;
    }
    return std::nullopt;
}

DriveEntry file_entry(const DriveFileItem& file) {
    DriveEntry entry{file.id, file.name, file.mime_type};
    if (file.name.contains('.'))
        return entry;
    if (const auto extension = google_apps_export_extension(file.mime_type)) {
        entry.name = fmt::format("{}.{}", file.name, *extension);
        entry.added_extension = std::string(*extension);
    } else if (file.file_extension) {
        entry.name += '.' + *file.file_extension;
    }
    return entry;
}

std::vector<DriveEntry> drive_items_to_entries(const std::vector<DriveFileItem>& items) {
    std::vector<DriveEntry> entries;
    for (const DriveFileItem& item : items) {
        if (item.mime_type == drive_folder_type)
            entries.push_back({item.id, item.name, item.mime_type, true, std::vector<DriveEntry>{}});
        else
            entries.push_back(file_entry(item));
    }
    return entries;
}

/// Escaped, so that no id can add a condition of its own to the search.
std::string children_of(std::string_view folder_id) {
    const auto escaped = replace_all(replace_all(folder_id, "\\", "\\\\"), "'", "\\'");
    return fmt::format("'{}' in parents and trashed=false", escaped);
}

template <class Page, class Item>
Result<std::vector<Item>> fetch_all_pages(std::string_view url, const FormFields& query, std::string_view access_token,
                                          std::vector<Item> Page::* items,
                                          fmt::format_string<const std::string&> unreadable) {
    std::vector<Item> all;
    std::string page_token;
    do {
        FormFields page_query = query;
        if (!page_token.empty())
            page_query.emplace_back("pageToken", page_token);
        const HttpRequest request{.url = with_query(url, page_query), .headers = {bearer(access_token)}};
        auto page = TRY(fetch_record<Page>(request, listing_texts, unreadable));
        std::ranges::move(page.*items, std::back_inserter(all));
        page_token = page.next_page_token.value_or("");
    } while (!page_token.empty());
    return all;
}

}  // namespace

Result<std::vector<DriveListItem>> google_drive_list_drives(const App& app, std::string_view access_token) {
    const FormFields query{{"fields", "drives(id,name),nextPageToken"}, {"pageSize", "100"}};
    return fetch_all_pages(app.deployment().google_api_base + "/drive/v3/drives", query, access_token,
                           &DriveListResponse::drives, "Failed to parse drives list response: {}");
}

Result<std::vector<DriveEntry>> google_drive_list_files(const App& app, std::string_view folder_id,
                                                        std::string_view access_token,
                                                        const std::optional<std::string>& shared_drive_id) {
    FormFields query{
        {"q", children_of(folder_id)},
        {"fields", "files(id,name,mimeType,fileExtension),nextPageToken"},
        {"pageSize", "1000"},
        {"orderBy", "folder,name"},
    };
    if (shared_drive_id) {
        query.emplace_back("supportsAllDrives", "true");
        query.emplace_back("includeItemsFromAllDrives", "true");
        query.emplace_back("corpora", "drive");
        query.emplace_back("driveId", *shared_drive_id);
    }
    const auto items = TRY(fetch_all_pages(app.deployment().google_api_base + "/drive/v3/files", query, access_token,
                                           &DriveFileListResponse::files, "Failed to parse Drive list response: {}"));
    return drive_items_to_entries(items);
}

}  // namespace kvaro
