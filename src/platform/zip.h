#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/files.h"

namespace kvaro::platform {

struct ZipEntry {
    /// UTF-8, and otherwise as stored: it may be absolute or hold "..".
    std::string name;
    /// The content of a Link is its target.
    FileKind kind = FileKind::File;
    bool is_executable = false;

    bool operator==(const ZipEntry&) const = default;
};

/// A ZIP archive in memory. For one thread at a time.
class ZipArchive {
public:
    static Result<ZipArchive> create(std::string bytes);

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    std::size_t entry_count() const;
    Result<ZipEntry> entry(std::size_t index) const;
    /// The entry's whole content, checked against its checksum.
    Result<std::string> read(std::size_t index) const;

private:
    struct State;
    explicit ZipArchive(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

}  // namespace kvaro::platform
