// An input lists entries, one a line: "x" for a program, "l" for a link or anything else for a plain file, then the
// name, then a tab and the content. Mutating an archive itself would seldom get past its lengths and checksums.

#include <cstdint>

#include "base/text.h"
#include "meetings/whisper_archive.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/zip.h"
#include "support/fuzz.h"

namespace kvaro {
namespace {

std::uint32_t checksum(std::string_view bytes) {
    std::uint32_t sum = ~0U;
    for (const char byte : bytes) {
        sum ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            sum = (sum >> 1) ^ (sum & 1 ? 0xEDB88320 : 0);
    }
    return ~sum;
}

std::string little_endian(std::uint64_t number, int size) {
    std::string bytes;
    for (; size > 0; --size, number >>= 8)
        bytes += static_cast<char>(number);
    return bytes;
}

/// By hand, because a library refuses the names that matter: repeated ones, and those that hold NUL.
std::string archive_of(std::string_view listing) {
    constexpr unsigned made_on_unix = 0x0300;
    constexpr unsigned utf8_names = 0x0800;
    const auto zeros = [](std::size_t count) { return std::string(count, '\0'); };

    std::string entries;
    std::string directory;
    std::size_t count = 0;
    for (const auto line : lines(listing)) {
        if (line.empty())
            continue;
        const std::uint64_t mode = line[0] == 'x' ? 0100755 : line[0] == 'l' ? 0120777 : 0100644;
        const auto [name, content] = split_once(line.substr(1), '\t').value_or(std::pair{line.substr(1), ""});
        const std::string header = zeros(2) + little_endian(is_valid_utf8(name) ? utf8_names : 0, 2) + zeros(6) +
                                   little_endian(checksum(content), 4) + little_endian(content.size(), 4) +
                                   little_endian(content.size(), 4) + little_endian(name.size(), 2) + zeros(2);
        directory += join({"PK\1\2", little_endian(made_on_unix, 2), header, zeros(6), little_endian(mode << 16, 4),
                           little_endian(entries.size(), 4), name},
                          "");
        entries += join({"PK\3\4", header, name, content}, "");
        ++count;
    }
    return entries + directory + "PK\5\6" + zeros(4) + little_endian(count, 2) + little_endian(count, 2) +
           little_endian(directory.size(), 4) + little_endian(entries.size(), 4) + zeros(2);
}

}  // namespace

void fuzz(std::string_view input) {
    const std::string root = *platform::canonical_path(platform::temp_dir().value()) + "/unpacked";
    const std::string folder = root + "/whisper";
    const std::string neighbour = root + "/main";
    REQUIRE(platform::create_directories(folder) && platform::create_new_file(neighbour, "untouched"));

    // A fault in archive_of would otherwise leave nothing tried.
    static const bool is_readable = platform::ZipArchive::create(archive_of("xa\tb")).value().read(0) == "b";
    REQUIRE(is_readable);

    const auto unpacked = unpack_whisper_archive(archive_of(input), folder);

    // Nothing is written outside the folder, and nothing in it leads out.
    REQUIRE(platform::list_directory(root).value().size() == 2 && platform::read_file(neighbour) == "untouched");
    const auto entries = platform::list_directory(folder).value();
    REQUIRE(!unpacked || !entries.empty());
    for (const auto& entry : entries) {
        if (const auto target = platform::canonical_path(platform::join_path(folder, entry.name)))
            REQUIRE(platform::parent_path(*target) == folder && platform::is_file(*target));
    }
    REQUIRE(platform::remove_tree(root));
}

}  // namespace kvaro

/// Takes the place of the system's. Waiting for the disk would leave no time for anything else.
extern "C" int fsync(int) {
    return 0;
}
