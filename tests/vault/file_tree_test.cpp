/*
 * Checks how folders are listed and searched by name, on small trees made in the sandbox. The
 * helpers boil the nodes down to names or paths, so that a test can state the expected result, and
 * where it matters its order, in one line.
 */
#include "vault/file_tree.h"

#include <filesystem>

#include "json/json.h"
#include "platform/paths.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro {
namespace {

using namespace kvaro::testing;
using namespace ::testing;
namespace fs = std::filesystem;

// Marks folders with a slash, so that comparing names checks the kind of each node as well.
std::vector<std::string> names(const std::vector<FileTreeNode>& nodes) {
    std::vector<std::string> result;
    for (const FileTreeNode& node : nodes)
        result.push_back(node.is_dir ? node.name + '/' : node.name);
    return result;
}

void put_files(std::initializer_list<std::string> paths) {
    for (const std::string& path : paths)
        put_file("vault/" + path);
}

TEST(FileTree, ListsFoldersFirstThenByLowerCaseName) {
    // "c\xFF" is not valid UTF-8 and is listed with U+FFFD for the bad byte. The link to docs
    // counts as a folder.
    put_files({"b.md", "A.md", "Éz", "éa", "c\xFF", "docs/x", ".git/HEAD", ".GIT/x", ".gitignore"});
    std::filesystem::create_symlink("docs", "vault/Link");

    EXPECT_THAT(names(MUST(read_directory("vault"))),
                ElementsAre("docs/", "Link/", "A.md", "b.md", "c\uFFFD", "éa", "Éz"));
    // This listing includes names that begin with a dot, save .git itself. The comparison minds
    // case, so .GIT is shown.
    EXPECT_THAT(names(MUST(git_read_directory("vault"))),
                ElementsAre(".GIT/", "docs/", "Link/", ".gitignore", "A.md", "b.md", "c\uFFFD", "éa", "Éz"));
    EXPECT_EQ(json::to_text(MUST(read_directory("vault/docs/"))),
              R"([{"name":"x","path":"vault/docs/x","is_dir":false,"children":null}])");
    EXPECT_EQ(read_directory("missing").error().text, "Path does not exist: missing");
    EXPECT_EQ(read_directory("vault/b.md").error().text, "Path is not a directory: vault/b.md");
}

TEST(FileTree, SearchesNamesWithinItsBounds) {
    put_files({"MyNotes/NOTE.txt", "notes.md", "ÉTÉ.md", ".hidden/secret", "node_modules_old/lib", "targets/lib",
               "Target/lib.md", "1/2/3/4/5/deep six", "1/2/3/4/5/6/deep seven"});
    // Case is ignored, beyond ASCII too, and "*" is an ordinary character. "targets" is found by
    // name but not searched, so its lib is missing, while Target is searched. Five folders down is
    // still within reach, six is not.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"Note", {"MyNotes/", "NOTE.txt", "notes.md"}},
        {"été", {"ÉTÉ.md"}},
        {"*.md", {}},
        {"hidden", {}},
        {"secret", {}},
        {"lib", {"lib.md"}},
        {"target", {"Target/", "targets/"}},
        {"deep", {"deep six"}},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(names(search_files("vault", query, {})), expected) << query;
    EXPECT_THAT(names(search_files("missing", "", {})), IsEmpty());
}

std::vector<std::string> paths(const std::vector<FileTreeNode>& nodes) {
    std::vector<std::string> result;
    for (const FileTreeNode& node : nodes)
        result.push_back(node.path);
    return result;
}

TEST(FileTree, SearchStaysInTheVaultAndWalksEachFolderOnce) {
    for (int note = 0; note < 30; ++note)
        put_file(fmt::format("outside/{}.md", note));
    put_files({"b.md", "notes/a.md", "notes/deeper/c.md", ".hidden/d.md"});
    // Some links lead out of the vault, some back into it and some round in circles. The hidden
    // folder is reached only through notes/shown, yet its note is reported under its real place,
    // .hidden/d.md.
    const std::pair<std::string, std::string> links[] = {
        {"..", "vault/up"},
        {".", "vault/loop"},
        {"..", "vault/notes/parent"},
        {"notes", "vault/again"},
        {"../.hidden", "vault/notes/shown"},
        {sandbox_path("vault/notes/deeper"), "vault/absolute"},
        {sandbox_path("outside"), "vault/away"},
        {"../../outside", "vault/notes/away"},
    };
    for (const auto& [target, link] : links)
        fs::create_symlink(target, link);

    // Four spellings of one folder, the last through a link. Results begin with the spelling that
    // was given.
    for (const std::string& workspace :
         {std::string("vault"), std::string("vault/"), sandbox_path("vault"), sandbox_path("vault/notes/parent")}) {
        const auto join = [&](std::string_view path) { return platform::join_path(workspace, path); };
        EXPECT_THAT(
            paths(search_files(workspace, ".md", 100)),
            UnorderedElementsAre(join(".hidden/d.md"), join("b.md"), join("notes/a.md"), join("notes/deeper/c.md")))
            << workspace;
    }
}

TEST(FileTree, SearchStopsAtItsLimit) {
    for (int note = 0; note < 30; ++note)
        put_file(fmt::format("vault/{}/{}.md", note % 4, note));
    // An empty query matches everything, and without a limit the search stops at 20.
    EXPECT_EQ(search_files("vault", "", {}).size(), 20u);
    for (const std::uint64_t limit : {0, 1, 9, 30})
        EXPECT_EQ(search_files("vault", ".md", limit).size(), limit);
}

}  // namespace
}  // namespace kvaro
