/*
 * Checks the border between the app's own page and foreign content: a foreign frame must get at
 * neither the commands nor local files, and a link to elsewhere must not replace the page. Each
 * test also does something that is allowed, so that a window in which nothing works cannot pass.
 */
#include "e2e/rig/window.h"
#include "embedded/foreign_frame.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

TEST(Isolation, ForeignFrameReachesNeitherBridgeNorLocalFiles) {
    const std::string document = "<script>parent.postMessage('asset frame', '*')</script>";
    const auto token_file = MUST(get_google_token_path());
    Window window;
    const auto asset = window.evaluate("__KVARO__.core.assetUrl(args[0])", {put_file("my page.html", document)});

    EXPECT_EQ(window.evaluate(embedded::foreign_frame, {asset}), Json(Json::Array{}));

    // Commands run in order, so a forged one would have run before this one.
    MUST(window.invoke("load_settings"));
    // The file can only be missing here if no frame's command got through, since the page's own
    // write comes later.
    EXPECT_FALSE(platform::exists(token_file));

    // Our own page can do what the frames could not.
    MUST(window.invoke("write_google_token", {{"token", "ours"}}));
    EXPECT_TRUE(platform::exists(token_file));
    const std::string dot = R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><circle r="4"/></svg>)";
    const auto image = window.evaluate("__KVARO__.core.assetUrl(args[0])", {put_file("dot.svg", dot)});
    // decode() rejects if the image cannot be loaded, and the width of 8 is the one given in the
    // SVG.
    EXPECT_EQ(window.evaluate("(async (image) => (await image.decode(), image.naturalWidth))"
                              "(Object.assign(new Image(), { src: args[0] }))",
                              {image}),
              8);
}

TEST(Isolation, ForeignAddressesOpenInTheBrowserAndNeverInTheWindow) {
    const auto opened = put_file("opened");
    install_program("xdg-open", "echo \"$@\" >> " + opened);
    Window window;
    // A value on the window object is lost when the page is reloaded or left, so finding it at the
    // end shows that neither happened.
    window.evaluate("window.unsaved = 'kept'");

    std::string expected;
    // Each link is inserted ahead of the earlier ones, so "#link" finds the newest although the ID
    // repeats.
    const auto follow = [&](const std::string& address, std::string_view target) {
        window.evaluate("document.querySelector('nav').insertAdjacentHTML('afterbegin', args[0])",
                        {fmt::format(R"(<a id="link" href="{}" target="{}">Link</a>)", address, target)});
        window.click(Css{"#link"});
    };
    // This address is not added to what is expected, so the exact comparison at the end fails if
    // the browser was given it.
    follow("file://" + opened, "_self");
    for (const char* target : {"_self", "_blank"}) {
        const auto address = fmt::format("https://127.0.0.1/{}", target);
        follow(address, target);
        expected += address + '\n';
        window.expect_eventually("The browser gets " + address, [&] { return file_content(opened).contains(address); });
    }

    EXPECT_EQ(file_content(opened), expected);
    EXPECT_EQ(window.evaluate("window.unsaved"), "kept");
}

}  // namespace
}  // namespace kvaro::testing
