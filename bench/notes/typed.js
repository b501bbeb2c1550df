// Gives what typing.js has noted, once KEYS keys show and a second more has passed, or once nothing more has shown
// for a while after the first key.
const record = window.typingRecord;
const nextFrame = () => new Promise(requestAnimationFrame);
let changed = performance.now();
for (let frames = record.frames.length; record.frames.at(-1)?.[1] !== KEYS; await nextFrame()) {
  if (record.frames.length !== frames || !record.keys.length) [frames, changed] = [record.frames.length, performance.now()];
  if (performance.now() - changed > 20_000) break;
}
const shown = performance.now();
while (performance.now() - shown < 1000) await nextFrame();
record.focus = document.activeElement?.className;
return JSON.stringify(record);
