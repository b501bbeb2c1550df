// What the scripts beside this one share. Each of them defines `main`, whose result goes back to Kvaro.
//
// The meeting services offer no interface but their pages, so controls are known by their wording, in the languages
// that a guest is likely to meet.

const CONTROLS = 'button, [role="button"]';

const collapse = (value) => (value ?? "").replace(/\s+/g, " ").trim();
const norm = (value) => collapse(value).toLowerCase();
const textOf = (element) => collapse(element.textContent);
const attribute = (element, name) => element.getAttribute(name) ?? "";
const attributes = (element, ...names) => names.map((name) => collapse(attribute(element, name))).join(" ");

const hasAny = (text, ...phrases) => phrases.some((phrase) => text.includes(phrase));
const hasAll = (text, ...phrases) => phrases.every((phrase) => text.includes(phrase));

const isEnabled = (element) => !element.disabled && attribute(element, "aria-disabled") !== "true";

/** `root`, and every shadow root and frame under it that we may look into. */
function rootsUnder(root) {
  const shadows = [...root.querySelectorAll("*")].map((element) => element.shadowRoot);
  const frames = [...root.querySelectorAll("iframe")].map((frame) => frame.contentDocument);
  return [root, ...[...shadows, ...frames].filter(Boolean).flatMap(rootsUnder)];
}

const queryAll = (selector, root = document) => [...root.querySelectorAll(selector)];
const deepQueryAll = (selector) => rootsUnder(document).flatMap((root) => queryAll(selector, root));
const deepQuery = (selector) => deepQueryAll(selector)[0];

/** Tells whether there was something to click. */
function click(element) {
  element?.click();
  return Boolean(element);
}

/** True only the first time in this document. */
function claim(guard) {
  if (window[guard]) return false;
  window[guard] = true;
  return true;
}

/** Calls `step` on an interval, until it returns true or has had its turns. */
function repeat({ everyMs, turns }, step) {
  const timer = setInterval(() => {
    if (turns-- <= 0 || step()) clearInterval(timer);
  }, everyMs);
}

const JOIN_LOOP = { everyMs: 400, turns: 200 };

/** A page's framework watches the element's own `value`, and would miss a plain assignment. */
function assignValue(input, value) {
  try {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
  } catch {
    input.value = value;
  }
}

function announce(element, ...types) {
  for (const type of types) element.dispatchEvent(new Event(type, { bubbles: true }));
}

const isLeaveLabel = (label) => label.includes("leave") && hasAny(label, "call", "meeting");

/** All that a control says of itself, in lower case. A long text is a container's, and is left out. */
function hintOf(control, ...names) {
  const text = textOf(control);
  const parts = [...names.map((name) => attribute(control, name)), text.length <= 120 ? text : ""];
  return parts.filter(Boolean).join(" ").toLowerCase();
}

/** Both leave timers. There is one try only: Kvaro ends the browser soon after, whatever happens here. */
function leaveAt(eventEndMs, { guard, leftFlag, isLeaveControl }) {
  if (!claim(guard)) return "skip";
  repeat({ everyMs: 2500, turns: 7200 }, () => {
    if (eventEndMs === null || Date.now() < eventEndMs) return false;
    if (click(deepQueryAll(CONTROLS).filter(isEnabled).find(isLeaveControl))) window[leftFlag] = true;
    return true;
  });
  return "ok";
}

/** Both probes. `read` is given the page's text in lower case. */
function snapshot(read) {
  try {
    return JSON.stringify(read((document.body?.innerText ?? "").toLowerCase()));
  } catch {
    return JSON.stringify({ left: false, denied: false, inCall: false });
  }
}

/** Whether Teams words its leave control like this in a language other than English. */
function saysLeaveAbroad(text, hint = "") {
  return (
    hasAny(text, "离开会议", "离开通话", "退出会议", "结束通话", "挂断") ||
    hasAny(text, "会議から退出", "通話を終了", "모임 나가기", "통화 종료", "끊기") ||
    (text.length < 10 && hasAny(text, "退出", "終了", "나가기")) ||
    hasAny(
      norm(`${text} ${hint}`),
      "salir de la reunión",
      "colgar",
      "quitter la réunion",
      "raccrocher",
      "besprechung verlassen",
      "auflegen",
    )
  );
}
