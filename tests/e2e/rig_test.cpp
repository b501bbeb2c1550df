#include "e2e/rig/window.h"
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
    window.type(" Ab-1?");
    window.expect_value("Name", "Zoë ✓ Ab-1?");
    window.press("Ctrl+a");
    window.type("new\n");
    window.expect_value("Name", "new");
    window.expect_text("entered", said);

    window.click("Save");
    window.expect_text("saved", said);
    window.double_click("Row");
    window.expect_text("double", said);
    window.right_click("Row");
    window.expect_text("menu", said);
    window.press("Escape");
    window.expect_gone("Save all");
}

}  // namespace
}  // namespace kvaro::testing
