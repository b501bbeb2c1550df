/*
 * Builds small archives in memory and reads them back by index, checking names, kinds, contents
 * and the refusal of damaged bytes.
 */
#include "platform/zip.h"

#include "support/matchers.h"
#include "support/zip_file.h"

namespace kvaro::testing {
namespace {

using platform::FileKind;
using platform::ZipArchive;
using platform::ZipEntry;

TEST(Zip, GivesEntriesInOrderWithTheirKinds) {
    // The kind and the executable flag come from the Unix mode of each item. The byte 0x82 is é in
    // code page 437, so that name must come out as UTF-8.
    const std::pair<ZipItem, ZipEntry> cases[] = {
        {{"z/", "", 040755}, {"z/", FileKind::Directory}},
        {{"z/tool", std::string(200'000, '\0'), 0100755}, {"z/tool", FileKind::File, true}},
        {{"link", "z/tool", 0120777}, {"link", FileKind::Link}},
        {{"é.md", ""}, {"é.md"}},
        {{"code page \x82", "437"}, {"code page é"}},
    };
    std::vector<ZipItem> items;
    for (const auto& [item, entry] : cases)
        items.push_back(item);

    const auto archive = MUST(ZipArchive::create(make_zip(items)));
    ASSERT_EQ(archive.entry_count(), items.size());
    for (std::size_t index = 0; const auto& [item, entry] : cases) {
        EXPECT_THAT(archive.entry(index), IsOkWith(entry)) << item.name;
        EXPECT_THAT(archive.read(index++), IsOkWith(item.content)) << item.name;
    }
    EXPECT_FALSE(archive.entry(items.size()));
    EXPECT_FALSE(archive.read(items.size()));
}

TEST(Zip, NoticesDamage) {
    std::string bytes = make_zip({{"a", "first"}, {"b", "second"}});
    // Every shorter length must be refused, from no bytes at all to just one missing.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(ZipArchive::create(bytes.substr(0, length))) << length;

    // Finds the text only because it lies uncompressed in the archive. Its checksum no longer
    // matches, which shows when that entry is read, not when the archive is opened, and leaves the
    // other entry readable.
    bytes[bytes.find("first")] = 'F';
    const auto archive = MUST(ZipArchive::create(bytes));
    EXPECT_THAT(archive.read(0), FailsWith("CRC error"));
    EXPECT_THAT(archive.read(1), IsOkWith("second"));
}

}  // namespace
}  // namespace kvaro::testing
