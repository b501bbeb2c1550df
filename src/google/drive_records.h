#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/field.h"

namespace kvaro {

/// A shared drive.
struct DriveListItem {
    std::string id;
    std::string name;

    static constexpr std::string_view record_name = "DriveListItem";
    static constexpr auto fields() {
        return std::tuple{Field{"id", &DriveListItem::id}, Field{"name", &DriveListItem::name}};
    }
};

struct DriveListResponse {
    std::vector<DriveListItem> drives;
    std::optional<std::string> next_page_token;

    static constexpr std::string_view record_name = "DriveListResponse";
    static constexpr auto fields() {
        return std::tuple{
            Field{"drives", &DriveListResponse::drives, Defaulted},
            Field{"nextPageToken", &DriveListResponse::next_page_token},
        };
    }
};

/// A file or folder as Google describes it.
struct DriveFileItem {
    std::string id;
    std::string name;
    std::string mime_type;
    std::optional<std::string> file_extension;

    static constexpr std::string_view record_name = "DriveFileItem";
    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &DriveFileItem::id},
            Field{"name", &DriveFileItem::name},
            Field{"mimeType", &DriveFileItem::mime_type},
            Field{"fileExtension", &DriveFileItem::file_extension},
        };
    }
};

struct DriveFileListResponse {
    std::vector<DriveFileItem> files;
    std::optional<std::string> next_page_token;

    static constexpr std::string_view record_name = "DriveFileListResponse";
    static constexpr auto fields() {
        return std::tuple{
            Field{"files", &DriveFileListResponse::files, Defaulted},
            Field{"nextPageToken", &DriveFileListResponse::next_page_token},
        };
    }
};

/// A file or folder as the page gets it.
struct DriveEntry {
    std::string id;
    std::string name;
    std::string mime_type;
    bool is_folder = false;
    /// Empty for a folder, absent for a file.
    std::optional<std::vector<DriveEntry>> children;
    /// Without its dot: the export's extension, where the name was given it, as Drive keeps a document without one.
    std::optional<std::string> added_extension;

    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &DriveEntry::id},
            Field{"name", &DriveEntry::name},
            Field{"mime_type", &DriveEntry::mime_type},
            Field{"is_folder", &DriveEntry::is_folder},
            Field{"children", &DriveEntry::children},
            Field{"added_extension", &DriveEntry::added_extension, Omitted},
        };
    }
};

}  // namespace kvaro
