#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/field.h"

namespace kvaro {

struct FileTreeNode {
    std::string name;
    std::string path;
    bool is_dir = false;
    /// Left absent: the page lists a folder when it is opened.
    std::optional<std::vector<FileTreeNode>> children;

    static constexpr auto fields() {
        return std::tuple{
            Field{"name", &FileTreeNode::name},
            Field{"path", &FileTreeNode::path},
            Field{"is_dir", &FileTreeNode::is_dir},
            Field{"children", &FileTreeNode::children},
        };
    }
};

struct FileEntry {
    std::string path;
    std::string name;
    bool is_dir = false;
    uint64_t size = 0;
    /// Seconds since the Unix epoch; 0 for any earlier time.
    uint64_t modified = 0;

    static constexpr auto fields() {
        return std::tuple{
            Field{"path", &FileEntry::path},         Field{"name", &FileEntry::name},
            Field{"is_dir", &FileEntry::is_dir},     Field{"size", &FileEntry::size},
            Field{"modified", &FileEntry::modified},
        };
    }
};

struct GitCommitInfo {
    std::string hash;
    std::string short_hash;
    std::string author;
    /// The author date, in strict ISO 8601.
    std::string date;
    /// The subject line only.
    std::string message;

    static constexpr auto fields() {
        return std::tuple{
            Field{"hash", &GitCommitInfo::hash},       Field{"short_hash", &GitCommitInfo::short_hash},
            Field{"author", &GitCommitInfo::author},   Field{"date", &GitCommitInfo::date},
            Field{"message", &GitCommitInfo::message},
        };
    }
};

struct GitBranchInfo {
    std::string name;
    bool is_current = false;

    static constexpr auto fields() {
        return std::tuple{Field{"name", &GitBranchInfo::name}, Field{"is_current", &GitBranchInfo::is_current}};
    }
};

struct GitFileStatus {
    /// Relative to the repository; for a rename, the new path.
    std::string path;
    /// Git's two-letter short status, trimmed.
    std::string status;

    static constexpr auto fields() {
        return std::tuple{Field{"path", &GitFileStatus::path}, Field{"status", &GitFileStatus::status}};
    }
};

/// The outcome of a pull.
struct GitSyncResult {
    bool success = false;
    bool has_conflicts = false;
    std::vector<std::string> conflicted_files;
    std::string message;

    static constexpr auto fields() {
        return std::tuple{
            Field{"success", &GitSyncResult::success},
            Field{"has_conflicts", &GitSyncResult::has_conflicts},
            Field{"conflicted_files", &GitSyncResult::conflicted_files},
            Field{"message", &GitSyncResult::message},
        };
    }
};

}  // namespace kvaro
