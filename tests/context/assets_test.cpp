#include "context/assets.h"

#include "base/utils.h"
#include "context/app_context.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

using namespace std::string_view_literals;

/// The streams are stored blocks: three bytes of header, one letter, and the end mark.
constexpr EmbeddedFile files[] = {
    {"/a+b é.js", "\x0b\x00\x80J\x03"sv, 1},
    {"/about.html", "\x0b\x00\x80T\x03"sv, 1},
    {"/assets/.keep", "\x06", 0},
    {"/damaged.css", "\x0b\x00\x80"sv, 1},
    {"/help/index.html", "\x0b\x00\x80H\x03"sv, 1},
    {"/index.html", "\x0b\x00\x80I\x03"sv, 1},
};

TEST(EmbeddedAssets, FindsTheFileForARequest) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "I text/html"},
        {"/", "I text/html"},
        {"/a+b%20%C3%A9.js", "J text/javascript"},
        {"/about", "T text/html"},
        {"/about/", "T text/html"},
        {"/help", "H text/html"},
        {"//help//index.html", "H text/html"},
        {"/assets/.keep", " application/octet-stream"},
        {"/assets/", "I text/html"},
        {"/missing.js", "I text/html"},
        {"/help/../about.html", "I text/html"},
        {"/damaged.css", "I text/html"},
    };
    for (const auto& [path, expected] : cases) {
        const Asset asset = MUST(EmbeddedAssets(files).serve(path));
        EXPECT_EQ(asset.bytes + ' ' + asset.media_type, expected) << path;
    }
}

TEST(EmbeddedAssets, FailsWithoutAnEntryPage) {
    EXPECT_THAT(EmbeddedAssets({}).serve("/a%FF/"), FailsWith("asset not found: a\uFFFD"));
}

TEST(MediaType, GoesByContentThenExtension) {
    EXPECT_EQ(media_type_of("/photo.jpg", "\x89PNG\r\n\x1a\n"), "image/png");
    EXPECT_EQ(media_type_of("/STYLE.CSS", "body {}"), "text/css");
    EXPECT_EQ(media_type_of("/icon.svg", "%PDF-"), "image/svg+xml");
    EXPECT_EQ(media_type_of("/note", "<html>"), "application/octet-stream");
}

TEST(AppContext, CarriesTheBuiltPageAndTheIcon) {
    const AppContext context = generate_app_context();
    EXPECT_THAT(MUST(context.assets.serve("/")).bytes, ::testing::HasSubstr("<title>Kvaro</title>"));
    for (const EmbeddedFile& file : built_page()) {
        const auto bytes = context.assets.get(file.path);
        ASSERT_TRUE(bytes) << file.path;
        const std::string hash = "'sha256-" + base64_encode(sha256(*bytes)) + "'";
        EXPECT_EQ(file.script_hash, file.path.ends_with(".js") ? hash : "") << file.path;
    }
    const auto [width, height, rgba] = context.default_window_icon;
    EXPECT_EQ(std::ssize(rgba), width * height * 4);
}

}  // namespace
}  // namespace kvaro::testing
