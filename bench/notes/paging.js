// Opens NAME at its top, goes by the find to the line MARK as a user would, and notes from the first key on each
// frame in which the note has scrolled, its cursor moved or its selection changed, as the frame that shows every key
// come by then, for typed.js to give back.
const nextFrame = () => new Promise(requestAnimationFrame);
const find = (selector, text) => [...document.querySelectorAll(selector)].find((e) => e.textContent.includes(text));
const row = () => find('[role="treeitem"]', NAME);
const press = (target, key, more = {}) =>
  target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...more }));

async function until(condition) {
  while (!condition()) await nextFrame();
}

await until(row);
row().click();
await until(() => find(".cm-line", "A heading"));
const content = document.querySelector(".cm-content");
content.focus();
press(content, "f", { ctrlKey: true });
await until(() => document.querySelector(".cm-search input[main-field]"));
const field = document.querySelector(".cm-search input[main-field]");
field.value = MARK;
field.dispatchEvent(new Event("change"));
press(field, "Enter", { keyCode: 13 });
await until(() => find(".cm-line", MARK));
press(field, "Escape", { keyCode: 27 });
await until(() => !document.querySelector(".cm-search"));
content.focus();

const scroller = document.querySelector(".cm-scroller");
const record = { keys: [], frames: [], longestGap: 0 };
const clock = () => performance.timeOrigin + performance.now();
addEventListener("keydown", (event) => event.key === "PageDown" && record.keys.push(clock()), true);
// The first press after the find takes its match's selection away, which shows as that alone.
const selection = () => document.getSelection()?.isCollapsed;
const place = () => `${scroller.scrollTop} ${document.querySelector(".cm-cursor-primary")?.style.top} ${selection()}`;
let shown = place();
let last = performance.now();
(function watch() {
  const now = performance.now();
  if (record.keys.length) record.longestGap = Math.max(record.longestGap, now - last);
  last = now;
  if (place() !== shown) {
    shown = place();
    if (record.keys.length) record.frames.push([clock(), record.keys.length]);
  }
  requestAnimationFrame(watch);
})();
window.typingRecord = record;
return "at the mark";
