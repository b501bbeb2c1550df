// Works the Notes view, and returns the longest time between two frames for each step, as JSON.
const nextFrame = () => new Promise(requestAnimationFrame);
const find = (selector, text) => [...document.querySelectorAll(selector)].find((e) => e.textContent.includes(text));
const row = (name) => find('[role="treeitem"]', name);

async function until(condition) {
  while (!condition()) await nextFrame();
}

async function longestStall(step) {
  let longest = 0;
  let framesLeft = Infinity;
  await nextFrame();
  let last = performance.now();
  // Some frames more, for the work that a step leaves behind.
  step().then(() => (framesLeft = 30));
  while (framesLeft-- > 0) {
    await nextFrame();
    longest = Math.max(longest, performance.now() - last);
    last = performance.now();
  }
  return longest;
}

await until(() => row("long"));
await longestStall(nextFrame);

return JSON.stringify({
  "opening a 5 MB note": await longestStall(async () => {
    row("long").click();
    await until(() => find(".cm-line", "A heading"));
  }),
  "opening a folder of 10,000 notes": await longestStall(async () => {
    row("many").click();
    await until(() => row("note 0"));
  }),
});
