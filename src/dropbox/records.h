#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/field.h"

namespace kvaro {

/// The answer to a code exchange or a refresh.
struct DropboxTokenResponse {
    std::string access_token;
    std::optional<std::string> token_type;
    /// Seconds from now.
    std::optional<uint64_t> expires_in;
    std::optional<std::string> refresh_token;

    static constexpr std::string_view record_name = "DropboxTokenResponse";
    static constexpr auto fields() {
        return std::tuple{
            Field{"access_token", &DropboxTokenResponse::access_token},
            Field{"token_type", &DropboxTokenResponse::token_type},
            Field{"expires_in", &DropboxTokenResponse::expires_in},
            Field{"refresh_token", &DropboxTokenResponse::refresh_token},
        };
    }
};

struct DropboxRefreshedToken {
    std::string access_token;
    /// Seconds since the Unix epoch.
    int64_t expiry = 0;

    static constexpr auto fields() {
        return std::tuple{Field{"access_token", &DropboxRefreshedToken::access_token},
                          Field{"expiry", &DropboxRefreshedToken::expiry}};
    }
};

struct ListEntry {
    /// The kind of entry, such as "file" or "folder".
    std::string tag;
    std::string name;
    std::string path_lower;

    static constexpr std::string_view record_name = "ListEntry";
    static constexpr auto fields() {
        return std::tuple{
            Field{".tag", &ListEntry::tag},
            Field{"name", &ListEntry::name},
            Field{"path_lower", &ListEntry::path_lower},
        };
    }
};

/// One page of a folder listing.
struct ListFolderResponse {
    std::vector<ListEntry> entries;
    bool has_more = false;
    std::optional<std::string> cursor;

    static constexpr std::string_view record_name = "ListFolderResponse";
    static constexpr auto fields() {
        return std::tuple{
            Field{"entries", &ListFolderResponse::entries},
            Field{"has_more", &ListFolderResponse::has_more, Defaulted},
            Field{"cursor", &ListFolderResponse::cursor, Defaulted},
        };
    }
};

/// A file or folder as the page gets it.
struct DropboxEntry {
    std::string path_lower;
    std::string name;
    bool is_folder = false;

    static constexpr auto fields() {
        return std::tuple{
            Field{"path_lower", &DropboxEntry::path_lower},
            Field{"name", &DropboxEntry::name},
            Field{"is_folder", &DropboxEntry::is_folder},
        };
    }
};

/// A folder that was just created.
struct Meta {
    std::string name;
    std::string path_lower;

    static constexpr std::string_view record_name = "Meta";
    static constexpr auto fields() {
        return std::tuple{Field{"name", &Meta::name}, Field{"path_lower", &Meta::path_lower}};
    }
};

/// The answer to creating a folder.
struct Wrap {
    Meta metadata;

    static constexpr std::string_view record_name = "Wrap";
    static constexpr auto fields() { return std::tuple{Field{"metadata", &Wrap::metadata}}; }
};

struct DropboxRpcName {
    std::optional<std::string> display_name;
    std::optional<std::string> familiar_name;
    std::optional<std::string> given_name;
    std::optional<std::string> surname;

    static constexpr std::string_view record_name = "DropboxRpcName";
    static constexpr auto fields() {
        return std::tuple{
            Field{"display_name", &DropboxRpcName::display_name, Defaulted},
            Field{"familiar_name", &DropboxRpcName::familiar_name, Defaulted},
            Field{"given_name", &DropboxRpcName::given_name, Defaulted},
            Field{"surname", &DropboxRpcName::surname, Defaulted},
        };
    }
};

/// The signed-in account as Dropbox describes it.
struct DropboxRpcCurrentAccount {
    std::string account_id;
    DropboxRpcName name;
    std::optional<std::string> email;

    static constexpr std::string_view record_name = "DropboxRpcCurrentAccount";
    static constexpr auto fields() {
        return std::tuple{
            Field{"account_id", &DropboxRpcCurrentAccount::account_id},
            Field{"name", &DropboxRpcCurrentAccount::name},
            Field{"email", &DropboxRpcCurrentAccount::email, Defaulted},
        };
    }
};

/// The signed-in account as the page gets it.
struct DropboxAccountInfo {
    std::string account_id;
    std::string email;
    std::string display_name;

    static constexpr auto fields() {
        return std::tuple{
            Field{"account_id", &DropboxAccountInfo::account_id},
            Field{"email", &DropboxAccountInfo::email},
            Field{"display_name", &DropboxAccountInfo::display_name},
        };
    }
};

}  // namespace kvaro
