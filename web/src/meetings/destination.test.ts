import { expect, test } from "vitest";
import { cloudDestination, parseDestination } from "./destination";

test.each([
  [undefined, undefined],
  [' @ "" ', undefined],
  ["/home/ada/Out|folder:x", { kind: "local", path: "/home/ada/Out|folder:x" }],
  [' @"GDRIVE:Team/Notes|folder:abc" ', { kind: "gdrive", path: "Team/Notes" }],
  ["dropbox:|folder:/", { kind: "dropbox", path: "/" }],
])("the destination %j is read as the export reads it", (setting, expected) => {
  expect(parseDestination(setting)).toEqual(expected);
});

test("a folder's name cannot redirect the export", () => {
  expect(cloudDestination("gdrive", "a|folder:theirs", "mine").split("|folder:").slice(1)).toEqual(["mine"]);
});
