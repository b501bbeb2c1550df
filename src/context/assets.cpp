#include "context/assets.h"

#include <algorithm>
#include <array>

#include <brotli/decode.h>

#include "base/log.h"
#include "base/text.h"
#include "base/utils.h"
#include "platform/paths.h"

namespace kvaro {
namespace {

struct MediaType {
    std::string_view name;
    /// Separated by blanks.
    std::string_view extensions;
    /// Only where no script or note is likely to begin that way.
    std::string_view signature;
};

constexpr auto media_types = std::to_array<MediaType>({
    {"text/html", "html htm"},
    {"text/javascript", "js mjs"},
    {"text/css", "css"},
    {"text/csv", "csv"},
    {"text/markdown", "md markdown"},
    {"text/plain", "txt"},
    {"application/json", "json map"},
    {"application/pdf", "pdf", "%PDF-"},
    {"image/svg+xml", "svg"},
    {"image/png", "png", "\x89PNG\r\n\x1a\n"},
    {"image/jpeg", "jpg jpeg", "\xff\xd8\xff"},
    {"image/gif", "gif", "GIF89a"},
    {"image/webp", "webp"},
    {"image/avif", "avif"},
    {"image/bmp", "bmp"},
    {"image/vnd.microsoft.icon", "ico"},
    {"font/woff", "woff", "wOFF"},
    {"font/woff2", "woff2", "wOF2"},
    {"audio/mpeg", "mp3"},
    {"audio/mp4", "m4a"},
    {"audio/ogg", "ogg"},
    {"audio/wav", "wav"},
    {"video/mp4", "mp4"},
    {"video/webm", "webm"},
});

std::string key_of(std::string_view path) {
    auto components = split(path, '/');
    std::erase(components, "");
    return '/' + join(components, "/");
}

}  // namespace

std::optional<std::string> EmbeddedAssets::get(std::string_view path) const {
    const auto file = std::ranges::lower_bound(files_, path, {}, &EmbeddedFile::path);
    if (file == files_.end() || file->path != path)
        return std::nullopt;

    size_t size = file->size;
    std::string bytes(size, '\0');
    const auto outcome =
        BrotliDecoderDecompress(file->compressed.size(), reinterpret_cast<const uint8_t*>(file->compressed.data()),
                                &size, reinterpret_cast<uint8_t*>(bytes.data()));
    if (outcome != BROTLI_DECODER_RESULT_SUCCESS || size != file->size)
        return std::nullopt;
    return bytes;
}

Result<Asset> EmbeddedAssets::serve(std::string_view request_path) const {
    const std::string entry_page = "index.html";
    const std::string decoded = percent_decode_path(strip_suffix(request_path, "/").value_or(request_path));
    const std::string path = decoded.empty() ? entry_page : std::string(strip_prefix(decoded, "/").value_or(decoded));

    for (const std::string& candidate : {path, path + ".html", path + '/' + entry_page, entry_page}) {
        const std::string key = key_of(candidate);
        if (auto bytes = get(key)) {
            std::string media_type = media_type_of(key, *bytes);
            return Asset{std::move(*bytes), std::move(media_type)};
        }
    }
    const auto failure = fail("asset not found: {}", path);
    log_error("[Kvaro] {}", failure.error());
    return failure;
}

std::string media_type_of(std::string_view path, std::string_view content) {
    const std::string extension = to_ascii_lower(platform::extension(path));
    std::string_view by_extension = "application/octet-stream";
    for (const MediaType& type : media_types) {
        if (extension != "svg" && !type.signature.empty() && content.starts_with(type.signature))
            return std::string(type.name);
        if (std::ranges::count(split(type.extensions, ' '), extension) > 0)
            by_extension = type.name;
    }
    return std::string(by_extension);
}

}  // namespace kvaro
