/*
 * Floods and disrupts the bridge between a window's page and the program, and checks that
 * unrelated calls are still answered. The page's scripts run through `evaluate`, and the listings
 * are aimed at a server that accepts connections and stays silent. Where listings are involved,
 * the deployment file and the descriptor limit are set before the window exists, and nothing is
 * timed until the server holds as many connections as the program opens at once. Times are
 * bounded, so a call that merely queues behind the web fails the test even if it is answered in
 * the end.
 */
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "app/deployment.h"
#include "e2e/rig/window.h"
#include "platform/descriptor_limit.h"
#include "platform/http.h"
#include "support/fake_server.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::Not;

// WebKit may lose an answer on its way to the page, as it does when the process runs short of descriptors. The test
// build loses the first answer that holds a chosen text, and the one that carries it again.
TEST(Bridge, APageWhoseAnswerIsLostAsksAgainAndHearsEverythingOnce) {
    // The chosen text equals the first payload that the script emits, so the loss falls on that
    // event and not on the version calls.
    Window window({.environment = {{"KVARO_LOSE_ANSWERS_WITH", "lost-on-the-way"}}});
    // The listener is awaited first, since an event emitted before it is registered would not be
    // heard. Four emits and three version calls then start together, and the last three emits go
    // one at a time. A call that never got its answer would keep the script from returning at all.
    const Json heard = window.evaluate(R"((async () => {
      const heard = [];
      await __KVARO__.event.listen("test:said", (payload) => heard.push(payload));
      const { invoke } = __KVARO__.core;
      const said = (text) => invoke("plugin:event|emit", { event: "test:said", payload: text });
      const versions = [];
      await Promise.all([said("lost-on-the-way"), ...[1, 2, 3].map((n) => said(`then ${n}`)),
                         ...[1, 2, 3].map(() => invoke("get_app_version").then((v) => versions.push(v)))]);
      for (let n = 4; n <= 6; n++) await said(`then ${n}`);
      return { heard, versions: versions.length };
    })())");
    EXPECT_EQ(heard["versions"], 3);
    // Comparing the whole list catches a missing payload, a repeated one and a wrong order alike:
    // seven entries, each text once, with the lost one still first.
    EXPECT_EQ(heard["heard"],
              (Json::Array{"lost-on-the-way", "then 1", "then 2", "then 3", "then 4", "then 5", "then 6"}));
    EXPECT_THAT(window.invoke("get_app_version"), IsOk()) << "It goes on answering";
}

TEST(Bridge, AFloodOfListingsAtASilentServerLeavesWritesAnsweredAtOnceAndEveryCallAnswered) {
    // Held in an optional so that the server can be destroyed in the middle of the test while the
    // window lives on.
    std::optional<FakeServer> services(std::in_place);
    const Deployment deployment{.google_api_base = services->silent_url(), .dropbox_api_base = services->silent_url()};
    // This comes before the window, because a process receives its environment when it starts.
    set_environment("KVARO_DEPLOYMENT", put_file("deployment.json", json::to_text(deployment)));
    // What is common, for what the test starts.
    const DescriptorLimit limit(1024);
    Window window;

    // `void` makes the script's value undefined, so `evaluate` does not wait for the calls. The
    // tally lives on the page's `window`, where later evaluations read it as `flood`. `settle`
    // gets no argument on success and the error on failure, so both kinds are counted but only
    // failures are kept.
    window.evaluate(R"(void (() => {
      window.flood = { settled: 0, failures: [] };
      const settle = (failure) => {
        flood.settled++;
        if (failure !== undefined) flood.failures.push(String(failure));
      };
      for (let n = 0; n < 1500; n++) {
        __KVARO__.core.invoke("google_drive_list_files", { folderId: "root", accessToken: "token" }).then(() => settle(), settle);
        __KVARO__.core.invoke("dropbox_list_folder", { folderPath: "", accessToken: "token" }).then(() => settle(), settle);
      }
    })())");
    // Of 3000 calls, only `platform::most_exchanges` hold a connection at a time. Waiting for
    // exactly that number makes sure the web side is saturated before a write is timed.
    window.expect_eventually("The listings wait at the server",
                             [&] { return services->silent_connections() == platform::most_exchanges; });

    for (int note = 0; note < 3; ++note) {
        const auto path = sandbox_path(fmt::format("n{}.md", note));
        // The clock runs inside the page, so it measures the command's round trip without the cost
        // of `evaluate` itself.
        const Json took = window.evaluate(R"((async () => {
          const start = performance.now();
          await __KVARO__.core.invoke("write_file", { path: args[0], content: args[1] });
          return performance.now() - start;
        })())",
                                          {path, fmt::format("Note {}", note)});
        // A result that is not a number becomes 1e9 and fails the bound.
        EXPECT_LT(took.as_double().value_or(1e9), 1000) << "write " << note;
        EXPECT_EQ(file_content(path), fmt::format("Note {}", note));
    }
    // Without this check the writes might have been quick only because the flood was already over.
    EXPECT_EQ(window.evaluate("flood.settled"), 0) << "The listings still wait";

    // Destroying the server ends the silent connections, so the listings that wait there fail, and
    // those still queued find no server.
    services.reset();
    window.expect_eventually("Every listing is answered", [&] { return window.evaluate("flood.settled") == 3000; });
    const Json failures = window.evaluate("flood.failures");
    ASSERT_TRUE(failures.as_array());
    // With no server to answer, each of the 1500 × 2 calls has to end as a failure, and each
    // failure has to carry a message.
    EXPECT_EQ(failures.as_array()->size(), 3000U);
    for (const Json& failure : *failures.as_array()) {
        EXPECT_THAT(failure.string_or(""), Not(HasSubstr("Too many open files")));
        EXPECT_THAT(failure.string_or(""), Not(::testing::IsEmpty()));
    }
    EXPECT_THAT(window.invoke("get_app_version"), IsOk());
}

// As a Drive vault with many folders lists them, or a flood: the rest of the program goes on as if nothing waited.
TEST(Bridge, ListingsAtASilentServerHoldUpNoOtherCommandAndNoQuit) {
    // Both counts have to reach `platform::most_exchanges`, or the wait for that exact number
    // would not end. The page halves them between the two services: 70 gives 35 rounds of two
    // calls.
    for (const int listings : {70, 3000}) {
        SCOPED_TRACE(listings);
        // Declared before the window and so destroyed after it: the listings are still unanswered
        // when the window quits.
        const FakeServer services;
        const Deployment deployment{.google_api_base = services.silent_url(),
                                    .dropbox_api_base = services.silent_url()};
        set_environment("KVARO_DEPLOYMENT",
                        put_file(fmt::format("deployment-{}.json", listings), json::to_text(deployment)));
        const DescriptorLimit limit(1024);
        Window window;
        window.evaluate(R"(void (() => {
          for (let n = 0; n < args[0] / 2; n++) {
            __KVARO__.core.invoke("google_drive_list_files", { folderId: "root", accessToken: "token" }).catch(() => {});
            __KVARO__.core.invoke("dropbox_list_folder", { folderPath: "", accessToken: "token" }).catch(() => {});
          }
        })())",
                        {listings});
        window.expect_eventually("The listings wait at the server",
                                 [&] { return services.silent_connections() == platform::most_exchanges; });

        // Whether a command succeeds does not matter here, as the script catches its error; only
        // the time until some answer is judged.
        for (const auto& [command, arguments] :
             std::vector<std::pair<std::string, Json::Object>>{{"git_status", {{"repoPath", sandbox_path("")}}},
                                                               {"list_schedules", {}},
                                                               {"plugin:window|is_maximized", {{"label", "main"}}}}) {
            const Json took = window.evaluate(R"((async () => {
              const start = performance.now();
              await __KVARO__.core.invoke(args[0], args[1]).catch(() => {});
              return performance.now() - start;
            })())",
                                              {command, arguments});
            EXPECT_LT(took.as_double().value_or(1e9), 1000) << command << " waited behind the web";
        }

        // The time runs from before the key press until the process has ended, with the listings
        // still pending.
        const auto start = std::chrono::steady_clock::now();
        window.press("Ctrl+q");
        EXPECT_EQ(window.expect_to_end(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "Ctrl+Q waited behind the web";
    }
}

}  // namespace
}  // namespace kvaro::testing
