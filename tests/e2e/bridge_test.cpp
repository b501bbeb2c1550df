
#include "e2e/rig/window.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

// WebKit may lose an answer on its way to the page, as it does when the process runs short of descriptors. The test
// build loses the first answer that holds a chosen text, and the one that carries it again.
TEST(Bridge, APageWhoseAnswerIsLostAsksAgainAndHearsEverythingOnce) {
    Window window({.environment = {{"KVARO_LOSE_ANSWERS_WITH", "lost-on-the-way"}}});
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
    EXPECT_EQ(heard["heard"], (Json::Array{"lost-on-the-way", "then 1", "then 2", "then 3", "then 4", "then 5",
                                           "then 6"}));
    EXPECT_THAT(window.invoke("get_app_version"), IsOk()) << "It goes on answering";
}

}  // namespace
}  // namespace kvaro::testing
