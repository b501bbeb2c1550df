/*
 * Runs the meeting scripts in real Chromium and checks what they click, report and hand to a page.
 * PageScripts puts a piece of HTML into one tab, runs a script on it through the stage wrapper and
 * gets back a line of text: the ids clicked, then the value of a closing script. The BotMedia test
 * works on a loaded meeting page instead, where it injects the media script and then asks for
 * devices in the ways a page could.
 */
#include "base/time.h"
#include "json/json.h"
#include "meetings/bot_scripts.h"
#include "meetings/chromium_tab.h"

// The scripts in real Chromium, on screens and in languages that the look-alike pages do not show.

namespace kvaro::testing {
namespace {

/// Each run has globals of its own, and timers that tick without waiting. Answers the ids of what was clicked, each
/// once, and then the value of the last script.
constexpr std::string_view stage = R"js((() => {{
  const window = {{}}, timers = new Set(), clicked = new Set();
  const setInterval = (tick) => timers.add(tick) && tick, clearInterval = (tick) => timers.delete(tick);
  const setTimeout = (run) => run();
  document.body.setHTMLUnsafe({html});
  document.onclick = (event) => clicked.add(event.composedPath()[0].id);
  {first};
  for (let turn = 0; turn < 40; turn++) timers.forEach((tick) => tick());
  return [...clicked, {last}].join(" ").trim();
}})())js";

class PageScripts : public ::testing::Test {
protected:
    // The HTML goes in as a JSON string, which is also a JavaScript literal, so its quotes and
    // line breaks need no care. `first` is put in as a statement and `last` as an expression,
    // evaluated after 40 rounds of the timers. With the default `last` the answer is the clicked
    // ids alone.
    std::string run(std::string_view html, std::string_view first, std::string_view last = "''") const {
        return MUST(cdp_evaluate(tab_.browser(), tab_.tab(),
                                 fmt::format(stage, fmt::arg("html", json::to_text(Json(html))),
                                             fmt::arg("first", first), fmt::arg("last", last))));
    }

    // The name is what the probe looks for among the people in the meeting; the page below shows
    // it in capitals.
    const std::string meet_probe_ = build_meet_lifecycle_probe("Notetaker");
    const std::string teams_probe_ = teams_lifecycle_probe();

private:
    ChromiumTab tab_;
};

// The snapshots are compared as text, so the order of the keys counts. Waiting is the state in
// which none of the three holds.
const std::string waiting = R"({"left":false,"denied":false,"inCall":false})";
const std::string in_call = R"({"left":false,"denied":false,"inCall":true})";
const std::string left = R"({"left":true,"denied":false,"inCall":false})";
const std::string denied = R"({"left":false,"denied":true,"inCall":false})";

TEST_F(PageScripts, ALeaveTimerHangsUpOnlyOnceTheEventIsOver) {
    // The button to press has the id "yes". The others are disabled, merely contain a similar
    // word, or are a second match that must be left alone. In the second case it sits in a shadow
    // root, which setHTMLUnsafe builds from the template, and its label is broken over two lines.
    const struct {
        std::string (*timer)(std::optional<std::int64_t>);
        std::string probe, html;
    } cases[] = {
        {meet_leave_timer_script, meet_probe_,
         "<button id=no aria-disabled=true>Leave call</button><button id=yes aria-label='Leave meeting'></button>"},
        {meet_leave_timer_script, meet_probe_,
         "<p><template shadowrootmode=open><b id=yes role=button>End\n call</b></template></p>"},
        {teams_leave_timer_script, teams_probe_,
         "<button id=no>Leave feedback</button><button id=yes>Leave</button><button id=twice>Leave</button>"},
        {teams_leave_timer_script, teams_probe_,
         "<button id=no>この画面の共有をいますぐ終了する</button><button id=yes>終了</button>"},
    };
    // The timers take milliseconds since the epoch, as a signed number.
    const auto now = static_cast<std::int64_t>(unix_millis());
    for (const auto& [timer, probe, html] : cases) {
        SCOPED_TRACE(html);
        // The end is an hour away, so 40 ticks click nothing and the answer is the probe's
        // snapshot alone.
        EXPECT_EQ(run(html, timer(now + 3'600'000), probe), in_call);
        // A timer without an end still takes the place: a second one in the same page answers
        // "skip", even though its event is over.
        EXPECT_EQ(run(html, timer(std::nullopt), timer(now)), "skip");
        // The HTML stays as it was after the click, yet the probe now reports that the bot has
        // left.
        EXPECT_THAT(run(html, timer(now), probe), ::testing::StartsWith(R"(yes {"left":true)"));
    }
}

TEST_F(PageScripts, AProbeTellsHowThingsStand) {
    // A text about the lobby or the host outweighs a hang-up button, and so does one that says the
    // meeting was left. A disabled button does not count, and neither does a name as short as
    // "Al", though "NOTETAKER" does.
    const struct {
        std::string probe, html, snapshot;
    } cases[] = {
        {meet_probe_, "<p>In the meeting: NOTETAKER</p>", in_call},
        {build_meet_lifecycle_probe("Al"), "<p>In the meeting: Al</p>", waiting},
        {meet_probe_, "<button><i>call_end</i></button>", in_call},
        {meet_probe_, "<button><i>call_end</i></button><p>请等待会议主持人</p>", waiting},
        {meet_probe_, "<p>您已退出会议</p>", left},
        {meet_probe_, "<p>您已被移除</p>", denied},
        {teams_probe_, "<button title=Raccrocher></button>", in_call},
        {teams_probe_, "<button disabled>Leave</button>", waiting},
        {teams_probe_, "<button>Leave</button><p>You're in the LOBBY</p>", waiting},
        {teams_probe_, "<button>Leave</button><p>Teams に戻る</p>", left},
        {teams_probe_, "<p>抱歉，您被拒绝访问此会议</p>", denied},
    };
    for (const auto& [probe, html, snapshot] : cases)
        EXPECT_EQ(run(html, "", probe), snapshot) << html;
}

TEST_F(PageScripts, AJoinClicksOnlyWhatItShould) {
    const std::string meet = meet_join_script("Bot"), teams = teams_join_script("Bot");
    // The flag says that the bot's own picture stands in for the camera. It is set on the stage's
    // own window and is gone with the run.
    const std::string with_avatar = "window.__kvaroVideoInjected = true;" + meet;
    const std::string camera = "<button id=camera>Turn on camera</button><button id=join>Join\n  now</button>";
    // The ids come in the order of the clicks: "join off" means that the microphone was switched
    // off after joining. Controls that are already as wanted stay untouched, such as the "Unmute"
    // button. On Teams the join button is pressed only when a field for the name was found, and
    // "Username" is not taken for one.
    const struct {
        std::string script, html, clicked;
    } cases[] = {
        {with_avatar, camera, "camera join"},
        {meet, camera, "join"},  // The camera would be the real one.
        {with_avatar, "<button id=camera>카메라 사용 안 함</button><button id=join>지금 참여</button>", "join"},
        {meet, "<button id=join aria-disabled=true>Ask to join</button>", ""},
        {meet,
         "<button id=on title='Unmute mic'></button><button id=off title=关闭麦克风></button><button id=join>加入",
         "join off"},
        {teams, "<button id=join>Join now</button>", ""},  // No name has been given.
        {teams, "<input placeholder=Username><button id=join>Join now</button>", ""},
        {teams, "<p contenteditable=true aria-label=名前></p><button id=join>今すぐ参加</button>", "join"},
        {teams, "<button id=app>Continue without Teams app</button><a id=go href=#>Continue without audio</a>", "go"},
        {teams,
         "<b id=blur role=switch aria-checked=true title='Video background'></b>"
         "<b id=camera role=switch aria-checked=true title=Camera></b>",
         "camera"},
        {teams, "<b id=computer role=radio>Computer audio</b><b id=silent role=radio>Don't use audio</b>", "silent"},
    };
    for (const auto& [script, html, clicked] : cases)
        EXPECT_EQ(run(html, script), clicked) << html;
}

// However a page asks, and asks again, it gets tracks of the bot's own. Chromium's fake devices stand for the
// computer's.
TEST(BotMedia, HandsOverNoDeviceHoweverThePageAsks) {
    const ChromiumTab chromium;
    const auto& browser = chromium.browser();
    const std::string& tab = chromium.tab();
    MUST(cdp_navigate_and_grant(browser, tab, MeetingRig::meet_link));
    // The media script must go into the meeting page itself; put in before the page has changed,
    // it would be lost with the old document.
    ASSERT_TRUE(eventually([&] { return cdp_evaluate(browser, tab, "location.host") == "meet.google.com"; }));
    EXPECT_EQ(cdp_evaluate(browser, tab, bot_media_script()), "initialized");
    // A second injection notices the first and leaves it in place.
    EXPECT_EQ(cdp_evaluate(browser, tab, bot_media_script()), "already_injected");

    // Describes every track as kind, origin and state, such as "audio:own:live". "own" means that
    // the track's label is not among those of the listed devices.
    constexpr std::string_view describe = R"js((async () => {{
  const devices = (await navigator.mediaDevices.enumerateDevices()).map((device) => device.label);
  const stream = await ({});
  const described = (track) => [track.kind, devices.includes(track.label) ? "device" : "own", track.readyState];
  return stream.getTracks().map((track) => described(track).join(":")).join(" ");
}})())js";
    // Besides the usual call, a page can take the method from the prototype or use the older form
    // with callbacks, and these must lead to the same tracks.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"navigator.mediaDevices.getUserMedia({ audio: true })", "audio:own:live"},
        {"navigator.mediaDevices.getUserMedia({ video: { deviceId: { exact: 'default' } } })", "video:own:live"},
        {"MediaDevices.prototype.getUserMedia.call(navigator.mediaDevices, { audio: {}, video: {} })",
         "audio:own:live video:own:live"},
        {"new Promise((resolve, reject) => navigator.webkitGetUserMedia({ audio: true }, resolve, reject))",
         "audio:own:live"},
        // A track that the page stops must not silence the next one.
        {"navigator.mediaDevices.getUserMedia({ audio: true }).then((first) => { first.getTracks()[0].stop(); "
         "return navigator.mediaDevices.getUserMedia({ audio: true }); })",
         "audio:own:live"},
    };
    for (const auto& [request, given] : cases)
        EXPECT_EQ(cdp_evaluate(browser, tab, fmt::format(describe, request)), given) << request;
    // Asking for neither sound nor picture fails with the same kind of error as the browser's own
    // method gives.
    EXPECT_EQ(cdp_evaluate(browser, tab, "navigator.mediaDevices.getUserMedia({}).catch((error) => error.name)"),
              "TypeError");

    // Nor the screen, nor the names of its devices.
    EXPECT_EQ(cdp_evaluate(browser, tab,
                           "MediaDevices.prototype.getDisplayMedia.call(navigator.mediaDevices, { video: true })"
                           ".catch((error) => error.name)"),
              "NotAllowedError");
    // The trailing "true" is the result of every(): the made-up entries also pass for real
    // MediaDeviceInfo objects.
    EXPECT_EQ(cdp_evaluate(browser, tab,
                           "navigator.mediaDevices.enumerateDevices().then((devices) => JSON.stringify(devices) + "
                           "devices.every((device) => device instanceof MediaDeviceInfo))"),
              R"([{"deviceId":"kvaro-camera","kind":"videoinput","label":"Kvaro Notetaker camera",)"
              R"("groupId":"kvaro-notetaker"},{"deviceId":"kvaro-microphone","kind":"audioinput",)"
              R"("label":"Kvaro Notetaker microphone","groupId":"kvaro-notetaker"}]true)");
}

}  // namespace
}  // namespace kvaro::testing
