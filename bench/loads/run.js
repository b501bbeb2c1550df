// Opens the schedule NAME, runs it, and waits until its card is full.
const nextFrame = () => new Promise(requestAnimationFrame);
const named = (name) =>
  [...document.querySelectorAll("button, [role='button'], [role='listitem'], a")].find(
    (element) => element.getAttribute("aria-label") === name || element.textContent.trim() === name,
  );

async function until(condition) {
  while (!condition()) await nextFrame();
}

await until(() => named("Schedules"));
named("Schedules").click();
await until(() => [...document.querySelectorAll("*")].find((element) => element.textContent === NAME));
[...document.querySelectorAll("*")].find((element) => element.textContent === NAME).click();
await until(() => named("Run now"));
named("Run now").click();
await until(() => document.querySelector("[aria-label='Live output']")?.textContent.includes("Lines not shown"));
return "running";
