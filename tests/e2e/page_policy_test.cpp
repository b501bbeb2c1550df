#include <fmt/format.h>

#include "e2e/rig/window.h"
#include "e2e/vault_fixture.h"
#include "support/fake_server.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

/// From now on the page lists the directive of each load or run that its policy refuses, in `refused`. It also has
/// `add(tag, properties)` and `addMarkup(html)`, which put an element at the end.
void record_refusals(Window& window) {
    window.evaluate(R"(void (addEventListener('securitypolicyviolation',
                               ({ effectiveDirective }) => (window.refused ??= []).push(effectiveDirective)),
                           window.add = (tag, properties) =>
                               document.body.append(Object.assign(document.createElement(tag), properties)),
                           window.addMarkup = (html) => document.body.insertAdjacentHTML('beforeend', html)))");
}

Json refusals(Window& window) {
    return window.evaluate("window.refused ?? []");
}

TEST(PagePolicy, RefusesCodeAndLoadsThatAreNotThePagesOwn) {
    FakeServer server;
    server.on("GET", "/*", {.headers = {{"Content-Type", "text/javascript"}}, .body = "top.ran = true"});
    const struct {
        const char* what;
        std::string script;
        const char* directive;
    } cases[] = {
        {"an inline script", "add('script', { textContent: 'window.ran = true' })", "script-src-elem"},
        {"an inline handler", R"(addMarkup('<img src="data:," onerror="window.ran = true">'))", "script-src-attr"},
        {"eval", "eval('window.ran = true')", "script-src"},
        {"a function made from text", "new Function('window.ran = true')()", "script-src"},
        {"a remote script", fmt::format("add('script', {{ src: '{}' }})", server.url("/script.js")), "script-src-elem"},
        {"a remote module", fmt::format("import('{}')", server.url("/module.js")), "script-src-elem"},
        {"a foreign frame", fmt::format("add('iframe', {{ src: '{}' }})", server.url("/frame")), "frame-src"},
        {"a worker", "new Worker('data:text/javascript,top.ran = true')", "worker-src"},
        {"a connection", fmt::format("fetch('{}')", server.url("/fetched")), "connect-src"},
        {"a remote image", fmt::format("add('img', {{ src: '{}' }})", server.url("/tracker.png")), "img-src"},
        {"a style element without the nonce", "add('style', { textContent: 'body { display: none }' })",
         "style-src-elem"},
        {"a style attribute", R"(addMarkup('<p id="styled" style="display: none"></p>'))", "style-src-attr"},
    };
    Window window;
    record_refusals(window);

    Json::Array expected;
    for (const auto& [what, script, directive] : cases) {
        SCOPED_TRACE(what);
        window.evaluate(fmt::format("void (async () => {{ {} }})().catch(() => {{}})", script));
        expected.emplace_back(directive);
        window.expect_eventually(fmt::format("{} is refused", what), [&] { return refusals(window) == expected; });
    }

    EXPECT_EQ(window.evaluate("'ran' in window"), Json(false));
    EXPECT_EQ(
        window.evaluate("[document.body, styled].some((element) => getComputedStyle(element).display === 'none')"),
        Json(false));
    EXPECT_TRUE(server.requests().empty());
    // WebKit keeps its reports for the web inspector.
    EXPECT_EQ(window.quit(), 0);
    EXPECT_THAT(window.log(), Not(HasSubstr("Refused")));
}

TEST(PagePolicy, LetsEveryViewLoadAndStyleWhatItShows) {
    const auto vault = use_vault();
    const std::string dot =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"><circle cx="12" cy="12" r="12" fill="red"/></svg>)";
    put_file(vault + "/dot.svg", dot);
    put_file(vault + "/trip.md",
             "# A trip\n\n![From the vault](dot.svg) ![Embedded](data:image/png;base64,"
             "iVBORw0KGgoAAAANSUhEUgAAABgAAAAYCAIAAABvFaqvAAAAH0lEQVR42mPQmttPFcQwatCoQaMGjRo0atCoQQNvEADf0AGuqveZ"
             "ogAAAABJRU5ErkJggg==)\n");
    Window window;
    record_refusals(window);

    window.click("trip");
    window.expect_text("A trip", Css{".cm-content"});
    window.click("Preview");
    for (const char* image : {"From the vault", "Embedded"}) {
        window.expect_eventually(image, [&] {
            const auto shown = window.evaluate(
                "document.querySelector(`.editor-preview img[alt='${args[0]}']`)"
                "?.naturalWidth > 0",
                {image});
            return shown == Json(true);
        });
    }
    window.screenshot("policy-preview");

    const std::pair<const char*, const char*> views[] = {
        {"Calendar", "Connect your Google account"},
        {"Meetings", "Meeting link"},
        {"Schedules", "No schedules yet"},
        {"Agents", "Your agents"},
        {"Settings", "Thinking level"},
    };
    for (const auto& [view, text] : views) {
        window.click(view);
        window.expect_text(text, Css{fmt::format("section.view[aria-label='{}']", view)});
    }
    for (const auto& [place, section] : {std::pair{2, "Meetings"}, {3, "Google"}, {4, "Dropbox"}, {5, "About"}}) {
        window.click(Css{fmt::format("nav[aria-label='Settings sections'] .list-row:nth-of-type({}) button", place)});
        window.expect_text(section, Css{".page h1"});
    }
    window.expect_eventually("The icon", [&] {
        return window.evaluate("document.querySelector('.page img')?.naturalWidth > 0") == Json(true);
    });

    // A style element or sheet that the policy refused has no rules.
    EXPECT_EQ(
        window.evaluate("[...document.querySelectorAll('style, link[rel=stylesheet]')].every(({ sheet }) => sheet)"),
        Json(true));
    EXPECT_EQ(window.evaluate("document.querySelectorAll('style').length > 0"), Json(true));
    EXPECT_EQ(refusals(window), Json(Json::Array{}));
}

}  // namespace
}  // namespace kvaro::testing
