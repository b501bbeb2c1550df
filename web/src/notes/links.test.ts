import { expect, test, vi } from "vitest";
import { resolveLink } from "./links";

vi.mock("../editor/store", () => ({}));
vi.mock("../vault/store", () => ({}));

const note = ["Work", "Weekly", "today.md"];

test.each([
  ["Projects/Plan.md", ["Work", "Weekly", "Projects", "Plan.md"], ""],
  ["./My%20Plan.md#next-steps", ["Work", "Weekly", "My Plan.md"], "next-steps"],
  ["../Finance/Budget.md?raw", ["Work", "Finance", "Budget.md"], ""],
  ["../../a/./b//c.md", ["a", "b", "c.md"], ""],
  ["/Inbox/x.md", ["Inbox", "x.md"], ""],
  ["..\\Old\\notes.md", ["Work", "Old", "notes.md"], ""],
  ["100%.md#A#B", ["Work", "Weekly", "100%.md"], "A#B"],
  ["Meeting%3A%20Monday.md", ["Work", "Weekly", "Meeting: Monday.md"], ""],
  ["#goals", note, "goals"],
  ["../..", [], ""],
])("%j leads to %j", (href, trail, anchor) => {
  expect(resolveLink(href, note)).toEqual({ trail, anchor });
});

test.each([
  ["../../../etc/passwd", "“../../../etc/passwd” leads outside the vault"],
  ["a/../../../../b.md", "leads outside the vault"],
  ["..%2F..%2F..%2Fetc", "leads outside the vault"],
  ["/../x.md", "leads outside the vault"],
  ["file:///etc/passwd", "“file:///etc/passwd” is neither"],
  ["//host/share/x.md", "is neither"],
  ["ftp:x", "is neither"],
])("%j is refused", (href, message) => {
  expect(() => resolveLink(href, note)).toThrow(message);
});
