// Opens NAME with the focus in its text, and notes from then on each frame in which more of what is typed shows, for
// typed.js to give back. The keys come from the desktop, as a user's do. Given a find, it is opened with its
// query first, and the keys go to its field or to the note.
const nextFrame = () => new Promise(requestAnimationFrame);
const find = (selector, text) => [...document.querySelectorAll(selector)].find((e) => e.textContent.includes(text));
const row = () => find('[role="treeitem"]', NAME);

async function until(condition) {
  while (!condition()) await nextFrame();
}

await until(row);
row().click();
await until(() => find(".cm-line", "A heading"));
const content = document.querySelector(".cm-content");
content.focus();
// The note ends in an empty line, where what is typed goes.
let typed = () => content.lastElementChild?.textContent.length ?? 0;
const finding = FIND;
if (finding) {
  content.dispatchEvent(new KeyboardEvent("keydown", { key: "f", ctrlKey: true, bubbles: true, cancelable: true }));
  await until(() => document.querySelector(".cm-search input[main-field]"));
  const field = document.querySelector(".cm-search input[main-field]");
  field.value = finding.query;
  field.dispatchEvent(new Event("change"));
  if (finding.typeIn === "field") {
    field.focus();
    typed = () => field.value.length - finding.query.length;
  } else content.focus();
}

// By the clock that the keys are sent by.
const record = { keys: [], frames: [], longestGap: 0 };
const clock = () => performance.timeOrigin + performance.now();
addEventListener("keydown", (event) => event.key.length === 1 && record.keys.push(clock()), true);
let shown = 0;
let last = performance.now();
(function watch() {
  const now = performance.now();
  if (record.keys.length) record.longestGap = Math.max(record.longestGap, now - last);
  last = now;
  // What shows before the first key, such as another last line before the note has gone to its end, is no key's.
  const count = typed();
  if (!record.keys.length) shown = count;
  else if (count !== shown) record.frames.push([clock(), (shown = count)]);
  requestAnimationFrame(watch);
})();
window.typingRecord = record;
return "opened";
