// Prepares, at build time, what the executable carries:
//
//     kvaro-pack page FOLDER OUTPUT    the C++ source of built_page()
//     kvaro-pack pixels PNG OUTPUT     the image as plain RGBA

#include <map>

#include <brotli/encode.h>
#include <png.h>

#include "base/log.h"
#include "base/utils.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kvaro {
namespace {

// The best quality takes seconds, which only a release is worth.
#ifdef NDEBUG
constexpr int quality = BROTLI_MAX_QUALITY;
#else
constexpr int quality = 2;
#endif

/// Content by path, in the order that the lookup relies on.
using Files = std::map<std::string, std::string>;

Result<Files> read_files(const std::string& root, const std::string& folder = "") {
    Files files;
    for (const auto& entry : TRY(platform::list_directory(root + folder), "{}: {}", root + folder)) {
        const std::string path = folder + '/' + entry.name;
        if (entry.kind == platform::FileKind::Directory)
            files.merge(TRY(read_files(root, path)));
        else
            files[path] = TRY(platform::read_file(root + path), "{}: {}", root + path);
    }
    return files;
}

Result<std::string> compress(std::string_view bytes) {
    size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    std::string stream(size, '\0');
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<uint8_t*>(stream.data())))
        return fail("compression failed");
    stream.resize(size);
    return stream;
}

std::string literal(std::string_view bytes) {
    std::string text = "{\"";
    for (const char& byte : bytes) {
        text += "\\x";
        hex_encode({&byte, 1}, text);
    }
    return text + fmt::format("\", {}}}", bytes.size());
}

std::string script_hash(std::string_view path, std::string_view content) {
    const std::string extension = platform::extension(path);
    if (extension != "js" && extension != "mjs")
        return "";
    return fmt::format("'sha256-{}'", base64_encode(sha256(content)));
}

Result<std::string> page_source(const std::string& folder) {
    std::string rows;
    for (const auto& [path, content] : TRY(read_files(folder))) {
        const std::string stream = TRY(compress(content), "{}: {}", path);
        rows += fmt::format("        {{{}, {}, {}, \"{}\"}},\n", literal(path), literal(stream), content.size(),
                            script_hash(path, content));
    }
    return fmt::format(R"(#include "context/assets.h"

std::span<const kvaro::EmbeddedFile> kvaro::built_page() {{
    static constexpr EmbeddedFile files[] = {{
{}    }};
    return files;
}}
)",
                       rows);
}

Result<std::string> pixels(const std::string& path) {
    png_image image{.version = PNG_IMAGE_VERSION};
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return fail("{}: {}", path, image.message);
    image.format = PNG_FORMAT_RGBA;
    std::string rgba(PNG_IMAGE_SIZE(image), '\0');
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return fail("{}: {}", path, image.message);
    return rgba;
}

Result<void> pack(const std::vector<std::string>& arguments) {
    if (arguments.size() != 3 || (arguments[0] != "page" && arguments[0] != "pixels"))
        return fail("usage: kvaro-pack page|pixels INPUT OUTPUT");
    const auto convert = arguments[0] == "page" ? page_source : pixels;
    const std::string output = TRY(convert(arguments[1]));
    return platform::save_file(arguments[2], output);
}

}  // namespace
}  // namespace kvaro

int main(int argc, char** argv) {
    const auto packed = kvaro::pack({argv + 1, argv + argc});
    if (!packed)
        kvaro::log_error("[Pack] {}", packed.error());
    return packed ? 0 : 1;
}
