// @vitest-environment jsdom
import { render } from "preact";
import { act } from "preact/test-utils";
import { expect, test } from "vitest";
import { initials, Portrait } from "./Portrait";

test.each([
  ["Ann Lee", "AL"],
  ["ann maria de lee", "AL"],
  ["élodie", "É"],
  ["ada.lovelace@example.com", "AL"],
  ["ada@example.com", "A"],
  ["😀 Smile", "😀S"],
  ["", ""],
])("the initials of %j are %j", (name, expected) => expect(initials(name)).toBe(expected));

test("only a picture from an https address is shown, and the initials stand in for one that fails", () => {
  const shown = (picture?: string) => {
    const place = document.createElement("div");
    act(() => render(<Portrait name="Ann Lee" picture={picture} />, place));
    return place;
  };
  for (const picture of [undefined, "", "http://p.test/ann", "javascript:alert(1)", "data:image/png;base64,AA"])
    expect(shown(picture).textContent).toBe("AL");

  const place = shown("https://p.test/ann");
  const image = place.querySelector("img")!;
  expect(image.getAttribute("src")).toBe("https://p.test/ann");
  expect(image.getAttribute("referrerpolicy")).toBe("no-referrer");
  act(() => void image.dispatchEvent(new Event("error")));
  expect(place.querySelector("img")).toBeNull();
  expect(place.textContent).toBe("AL");
});
