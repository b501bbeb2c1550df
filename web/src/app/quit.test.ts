import { expect, test } from "vitest";
import { describeRunning } from "./quit";

const run = (name: string) => ({ scheduleId: name.toLowerCase(), name });
const aTest = { scheduleId: "test", name: "" };

test("the question names what Quit would stop, and what its history will say", () => {
  expect(describeRunning([run("Backup")])).toBe(
    "“Backup” is still running. Quitting stops it, and its history will say that Quit stopped it.",
  );
  expect(describeRunning([aTest])).toBe("A test of a script is still running. Quitting stops it.");
  expect(describeRunning([run("Backup"), run("Report"), aTest])).toBe(
    "“Backup”, “Report”, and a test of a script are still running. Quitting stops them, and the history of each " +
      "schedule will say that Quit stopped it.",
  );
  expect(describeRunning([aTest, aTest])).toBe("2 tests of scripts are still running. Quitting stops them.");
});
