/*
 * Tests the rig itself against the real program. The first test adds a dialog to the page whose
 * handlers write what happened into an output, so that each action can be told by its trace. The
 * second counts the driver's descriptors over many questions, to show that they do not grow with
 * the number asked.
 */
#include <fmt/format.h>

#include "e2e/rig/window.h"
#include "platform/descriptor_limit.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

TEST(Rig, WorksThePageAsAUserWould) {
    Window window;
    window.evaluate("document.body.insertAdjacentHTML('beforeend', args[0])", {R"html(
        <button>Save</button>
        <dialog id="form">
          <label>Name <input value="old"></label>
          <button id="all">Save all</button>
          <button id="one">Save</button>
          <p>Row</p>
          <output id="said"></output>
        </dialog>)html"});
    // The page's policy runs no handler that is written into markup.
    window.evaluate(R"(void [
        ['input', 'keydown', (event) => event.key == 'Enter' && 'entered'],
        ['#all', 'click', () => 'all'],
        ['#one', 'click', () => 'saved'],
        ['p', 'dblclick', () => 'double'],
        ['p', 'contextmenu', (event) => (event.preventDefault(), 'menu')],
      ].forEach(([selector, type, answer]) =>
        form.querySelector(selector).addEventListener(type, (event) => (said.value = answer(event) || said.value))))");
    window.evaluate("form.showModal()");
    const Css said{"#said"};

    window.fill("Name", "Zoë ✓");
    // Typing continues after the filled text, which shows that fill leaves the focus in the field.
    window.type(" Ab-1?");
    window.expect_value("Name", "Zoë ✓ Ab-1?");
    window.press("Ctrl+a");
    // The line break is typed as Enter: the handler notes it, while the single-line field keeps
    // just "new".
    window.type("new\n");
    window.expect_value("Name", "new");
    window.expect_text("entered", said);

    // The page has a Save outside the dialog, and "Save all" comes first within it. Only the right
    // choice writes "saved".
    window.click("Save");
    window.expect_text("saved", said);
    window.double_click("Row");
    window.expect_text("double", said);
    window.right_click("Row");
    window.expect_text("menu", said);
    window.press("Escape");
    window.expect_gone("Save all");
}

// A desktop lets each program open 1,024 files, and a long test asks the page thousands of times.
TEST(Rig, AsksThePageAsOftenAsATestNeedsWithinADesktopsLimitOnOpenFiles) {
    // Made before the window, as child processes inherit the limits in force when they start.
    const DescriptorLimit desktop(1024);
    Window window;
    const auto ask = [&](int times) {
        for (int time = 0; time < times; ++time)
            ASSERT_EQ(window.evaluate("args[0] + 1", {time}).as_double(), time + 1);
    };
    // The first asks let the count settle before it is taken as the baseline.
    ask(100);
    const int settled = window.open_descriptors().driver;
    // One descriptor kept per ask would pass 1,024 here, and even one kept per hundred would add
    // 15, over the 4 allowed below.
    ask(1500);
    const int after = window.open_descriptors().driver;
    fmt::print("The driver's open descriptors after 100 asks and after 1,600: {} and {}\n", settled, after);
    EXPECT_LE(after, settled + 4);
}

}  // namespace
}  // namespace kvaro::testing
