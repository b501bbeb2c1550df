#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kvaro {

struct EmbeddedFile {
    /// Begins with "/".
    std::string_view path;
    /// One whole brotli stream, of `size` bytes once decompressed.
    std::string_view compressed;
    size_t size = 0;
    /// "'sha256-...'" for a script, else empty.
    std::string_view script_hash;
};

/// The files built from web/, sorted by path. Empty unless the program links kvaro::page.
std::span<const EmbeddedFile> built_page();

struct Asset {
    std::string bytes;
    std::string media_type;
    /// Empty for none.
    std::string content_security_policy;
};

class EmbeddedAssets {
public:
    /// `files` are sorted by path and outlive this.
    explicit EmbeddedAssets(std::span<const EmbeddedFile> files) : files_(files) {}

    /// The file with exactly this path.
    std::optional<std::string> get(std::string_view path) const;

    /// Answers the percent-encoded path of a request. One that names no file gets the entry page, so that the page's
    /// own routes survive a reload.
    Result<Asset> serve(std::string_view request_path) const;

private:
    std::span<const EmbeddedFile> files_;
};

/// By the content where that has a signature, else by the extension.
std::string media_type_of(std::string_view path, std::string_view content);

}  // namespace kvaro
