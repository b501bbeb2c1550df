// Opens NAME with the focus in its text, and notes from then on each frame in which more of what is typed shows, for
// typed.js to give back. The keys come from the desktop, as a user's do.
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

// By the clock that the keys are sent by. The note ends in an empty line, where what is typed goes.
const record = { keys: [], frames: [], longestGap: 0 };
const clock = () => performance.timeOrigin + performance.now();
addEventListener("keydown", (event) => event.key.length === 1 && record.keys.push(clock()), true);
let shown = 0;
let last = performance.now();
(function watch() {
  const now = performance.now();
  if (record.keys.length) record.longestGap = Math.max(record.longestGap, now - last);
  last = now;
  const line = content.lastElementChild?.textContent.length ?? 0;
  if (line !== shown) record.frames.push([clock(), (shown = line)]);
  requestAnimationFrame(watch);
})();
window.typingRecord = record;
return "opened";
