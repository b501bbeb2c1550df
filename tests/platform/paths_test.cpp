/*
 * Checks the path functions on plain text, with tables that pair each input with its expected
 * result; no file needs to exist.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace kvaro::platform {
namespace {

TEST(Paths, AreTakenApart) {
    // A leading dot starts a name, not an extension, and a backslash is an ordinary character. A
    // path that ends in ".." has a parent but no name.
    const struct {
        std::string_view path, parent, name, stem, extension;
    } cases[] = {
        {"/a/b.tar.gz", "/a", "b.tar.gz", "b.tar", "gz"},
        {"/a", "/", "a", "a", ""},
        {"a//b/./", "a", "b", "b", ""},
        {"./.profile", ".", ".profile", ".profile", ""},
        {"a.d/b.", "a.d", "b.", "b", ""},
        {"a\\b.md", "", "a\\b.md", "a\\b", "md"},
        {"a/..", "a", "", "", ""},
        {"/", "", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.path);
        EXPECT_EQ(parent_path(expected.path), expected.parent);
        EXPECT_EQ(file_name(expected.path), expected.name);
        EXPECT_EQ(file_stem(expected.path), expected.stem);
        EXPECT_EQ(extension(expected.path), expected.extension);
    }
}

TEST(Paths, AreJoinedWithOneSeparator) {
    EXPECT_EQ(join_path("/", "a/", std::string("b"), "c"), "/a/b/c");
    EXPECT_EQ(join_path("", "a"), "a");
    // An absolute part discards what came before it.
    EXPECT_EQ(join_path("a", "/b"), "/b");
}

TEST(Paths, ASingleComponentCannotLeaveItsFolder) {
    EXPECT_TRUE(is_single_component("..a"));
    for (const std::string_view name : {"", ".", "..", "a/b", "a/", "/a"})
        EXPECT_FALSE(is_single_component(name)) << name;
    // The length is given because a plain literal would end at the zero byte and pass as "a".
    EXPECT_FALSE(is_single_component({"a\0b", 3}));
}

TEST(Paths, Normalising) {
    // A ".." at the root is dropped, while in a relative path one with nothing left to cancel is
    // kept: "a/../.." becomes "..".
    const std::pair<const char*, const char*> cases[] = {
        {"", "."},     {"/", "/"},     {"//a/./b//", "/a/b"},           {"/a/../../b", "/b"},
        {"a/..", "."}, {"..a", "..a"}, {"../../a/b/../c", "../../a/c"}, {"a/../..", ".."},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(platform::normalize_path(path), expected) << path;
}

}  // namespace
}  // namespace kvaro::platform
