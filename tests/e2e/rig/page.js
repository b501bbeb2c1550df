// The half of `Window` that runs in the page, as the body of a function. What cannot be done yet throws, and is tried
// again.

const fields = 'input, textarea, select, [contenteditable="true"]';
const roles = ["button", "link", "tab", "menuitem", "option", "treeitem", "checkbox", "switch", "radio"];
const controls = [fields, "button", "a[href]", "summary", ...roles.map((role) => `[role="${role}"]`)].join();

const tidy = (text) => (text ?? "").replace(/\s+/g, " ").trim();
const isVisible = (element) =>
  element.getClientRects().length > 0 && getComputedStyle(element).visibility === "visible";
const visible = (selector, scope = document) => [...scope.querySelectorAll(selector)].filter(isVisible);

function check(holds, complaint) {
  if (!holds) throw new Error(complaint);
}

function labelText(label) {
  const copy = label.cloneNode(true);
  for (const field of copy.querySelectorAll(fields)) field.remove();
  return copy.textContent;
}

function namesOf(element) {
  const labelledBy = element.getAttribute("aria-labelledby")?.split(" ") ?? [];
  return [
    labelledBy.map((id) => document.getElementById(id)?.textContent).join(" "),
    ...["aria-label", "title", "placeholder", "alt"].map((attribute) => element.getAttribute(attribute)),
    ...[...(element.labels ?? [])].map(labelText),
    element.matches(fields) ? "" : element.innerText,
  ].map(tidy);
}

/** The first match among the `kinds` of element, which are in order of preference. */
function search(target, kinds = [controls, "*"]) {
  if (target.css) return visible(target.css)[0];
  const dialog = visible('dialog[open], [role="dialog"], [role="alertdialog"]').at(-1);
  for (const scope of dialog ? [dialog, document.body] : [document.body]) {
    for (const matches of [(name) => name === target, (name) => name.includes(target)]) {
      for (const kind of kinds) {
        const found = visible(kind, scope).filter((element) => namesOf(element).some(matches));
        const innermost = found.find((outer) => !found.some((inner) => inner !== outer && outer.contains(inner)));
        if (innermost) return innermost;
      }
    }
  }
}

function find(target, kinds) {
  const element = search(target, kinds);
  check(element, "Nothing visible matches");
  return element;
}

/** Where a click lands on the element, once it is enabled and nothing covers it. */
function reach(element) {
  check(!element.closest(':disabled, [aria-disabled="true"]'), "It is disabled");
  element.scrollIntoView({ block: "nearest", inline: "nearest", behavior: "instant" });
  const box = element.getClientRects()[0];
  const middle = (from, to, limit) => Math.floor((Math.max(from, 0) + Math.min(to, limit)) / 2);
  const point = { x: middle(box.left, box.right, innerWidth), y: middle(box.top, box.bottom, innerHeight) };
  const hit = document.elementFromPoint(point.x, point.y);
  check(
    element.contains(hit) || hit?.closest("label")?.control === element,
    `It is under ${hit?.cloneNode().outerHTML}`,
  );
  return point;
}

/** The click comes a moment later, so the element must have kept its place for two frames. A hidden page draws none. */
function reachAtRest(element) {
  const point = reach(element);
  const place = JSON.stringify(point);
  if (element.rigSighting?.place !== place) {
    const sighting = (element.rigSighting = { place, atRest: false });
    const settle = () => (sighting.atRest = true);
    requestAnimationFrame(() => requestAnimationFrame(settle));
    if (document.hidden) settle();
  }
  check(element.rigSighting.atRest, "It is moving");
  delete element.rigSighting;
  return point;
}

function focusField(target) {
  const field = find(target, [fields]);
  reach(field);
  field.focus();
  return field;
}

function setValue(field, value) {
  field.value = value;
  for (const type of ["input", "change"]) field.dispatchEvent(new Event(type, { bubbles: true }));
}

function valueOf(field) {
  if (field.matches('[type="checkbox"], [type="radio"]')) return field.checked;
  if (field.matches("select")) return tidy(field.selectedOptions[0]?.text);
  return field.value ?? field.innerText;
}

const holdsText = (text, within) => tidy(find(within).innerText).includes(tidy(text));
const heardEvents = (window.heardEvents ??= {});

const functions = {
  locate: (target) => reachAtRest(find(target)),

  fill(target, text) {
    const field = focusField(target);
    if (field.matches('[type="date"], [type="time"], [type="datetime-local"]')) return setValue(field, text);
    check(!field.readOnly, "It is read-only");
    document.execCommand("selectAll");
    document.execCommand(text ? "insertText" : "delete", false, text);
  },

  select(target, text) {
    const list = focusField(target);
    const option = [...list.options].find((candidate) => tidy(candidate.text) === text);
    check(option, `Its options are ${[...list.options].map((candidate) => candidate.text).join(", ")}`);
    setValue(list, option.value);
  },

  expectText: (text, within) => check(holdsText(text, within), "The text is not there"),
  expectNoText: (text, within) => check(!holdsText(text, within), "The text is still there"),
  expectVisible: (target) => void find(target),
  expectGone: (target) => check(!search(target), "It is still there"),
  expectWidth: (width) => check(innerWidth === width, `The page is ${innerWidth} wide`),

  expectValue(target, expected) {
    const value = valueOf(find(target, [fields]));
    check(value === expected, `It holds ${JSON.stringify(value)}`);
  },

  text: () => document.body.innerText,

  // The page may not turn text into code, so `Window::evaluate` writes the expression into this script itself.
  evaluate: (args) => evaluated(args),

  invoke: (command, args) =>
    __KVARO__.core.invoke(command, args).then(
      (reply) => ({ reply }),
      (refusal) => ({ refusal: String(refusal) }),
    ),

  async listen(event) {
    heardEvents[event] = [];
    await __KVARO__.event.listen(event, (payload) => heardEvents[event].push(payload));
  },

  nextEvent(event) {
    check(heardEvents[event]?.length, "None has arrived");
    return heardEvents[event].shift();
  },

  async settle() {
    await document.fonts.ready;
    const ending = document.getAnimations().filter(({ effect }) => effect.getComputedTiming().endTime < Infinity);
    await Promise.allSettled(ending.map(({ finished }) => finished));
    // A screenshot shows the last frame that was painted.
    for (let frame = 0; frame < 3; frame++) await new Promise(requestAnimationFrame);
  },
};

// JSON text passes through the driver untouched, where values would have their numbers and NULs changed.
const [name, values, answer] = arguments;
(async () => functions[name](...JSON.parse(values)))()
  .then((value) => JSON.stringify({ value }))
  .catch((error) => JSON.stringify({ error: String(error?.message ?? error) }))
  .then(answer);
