import { expect, test } from "vitest";
import { nameOnDrive, renamed, type DriveFile } from "./names";

const file = (name: string, addedExtension?: string): DriveFile => ({ id: "i", name, isFolder: false, addedExtension });

test.each([
  // Drive keeps "Budget 2.0" as it is, so nothing was lent and nothing is taken off.
  [file("Budget 2.0"), "Budget 3.0", "Budget 3.0", "Budget 3.0"],
  [file("Report.docx"), "Summary.docx", "Summary.docx", "Summary.docx"],
  [file("Notes.docx", ".docx"), "Plan.docx", "Plan", "Plan.docx"],
  [file("Notes.docx", ".docx"), "Plan 2.0.docx", "Plan 2.0", "Plan 2.0"],
  [file("Notes.docx", ".docx"), "Plan.docx.docx", "Plan.docx", "Plan.docx"],
  [file("Notes.docx", ".docx"), "Plan.md", "Plan.md", "Plan.md"],
  [file("Notes.docx", ".docx"), "Plan", "Plan", "Plan.docx"],
  [file("Sheet.xlsx", ".xlsx"), "Sheet.docx", "Sheet.docx", "Sheet.docx"],
])("%j renamed to %j is sent as %j and listed as %j", (entry, typed, sent, listed) => {
  expect(nameOnDrive(entry, typed)).toBe(sent);
  expect(renamed(entry, typed).name).toBe(listed);
});
