/*
 * Reads the global memory from the sandboxed home folder, checking that the index is created when
 * missing and then joined with the other markdown files beside it.
 */
#include "chat/memory.h"

#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

TEST(Memory, IsSeededOnFirstUse) {
    TestApp app;
    add_memory_commands(app.commands);
    EXPECT_THAT(app.call("read_global_memory"), IsOkWith("null"));
    EXPECT_EQ(file_content(home_path(".kvaro/memory/MEMORY.md")), "# Memory Index\n\n");
    // One heading is added by the reader and the other is the seeded file's own text, with its
    // trailing line breaks trimmed.
    EXPECT_THAT(app.call("read_global_memory"), IsOkWith(R"("# Memory Index\n# Memory Index")"));
}

TEST(Memory, JoinsTheIndexAndTheReadableItemsInByteOrder) {
    const auto index = put_file(home_path(".kvaro/memory/MEMORY.md"), " \n");
    // A blank index with no items counts as no memory, not as an empty text.
    EXPECT_EQ(MUST(read_global_memory()), std::nullopt);

    put_file(index, "- item\n");
    // Left out are blank text, invalid UTF-8, a suffix in capitals and a file in a subfolder. The
    // lowercase memory.md is an ordinary item, not the index.
    const std::pair<std::string, std::string> files[]{
        {"b.md", "b\n"},    {"A.md", " A"},  {"memory.md", "m"},  {"empty.md", "\n"},
        {"bad.md", "\xff"}, {"no.MD", "no"}, {"sub/no.md", "no"},
    };
    for (const auto& [name, text] : files)
        put_file(home_path(".kvaro/memory/" + name), text);
    EXPECT_EQ(MUST(read_global_memory()), "# Memory Index\n- item\n\nA\n\nb\n\nm");
}

TEST(Memory, ReportsAFileInPlaceOfItsFolder) {
    put_file(home_path(".kvaro/memory"));
    EXPECT_THAT(read_global_memory(), FailsWith(::testing::StartsWith("Failed to create MEMORY.md: ")));
}

}  // namespace
}  // namespace kvaro::testing
