import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, expect, test } from "vitest";
import { findCycles } from "./cycles.mjs";

let root;
afterEach(() => rmSync(root, { recursive: true, force: true }));

function makeFiles(files) {
  root = mkdtempSync(join(tmpdir(), "cycles-"));
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  return root;
}

test("finds the circles of imports that load modules, and only those", () => {
  const found = findCycles(
    makeFiles({
      // Types alone load nothing.
      "types/a.ts": 'import type { B } from "./b";\nexport const a = 1;\nexport type A = B;',
      "types/b.ts": 'import { a } from "./a";\nexport type B = typeof a;\nexport type { A } from "./a";',
      "dynamic/a.ts": 'export const load = () => import("./b");',
      "dynamic/b.tsx": 'import { load } from "./a";\nexport default load;',
      "reexport/index.ts": 'export * from "./a";',
      "reexport/a.ts": 'import "./b";',
      "reexport/b.ts": 'import { x } from ".";\nexport const y = x;',
      "inline/a.ts": 'import { type B } from "./b";\nexport type A = B;',
      "inline/b.ts": 'import "./a";\nexport type B = 1;',
      "self.ts": 'import "./self";',
      // Outside packages, style sheets and text never close a circle.
      "leaf.ts": 'import "preact";\nimport "./leaf.css";\nimport text from "./leaf.md?raw";\nexport { text };',
    }),
  );
  expect(found.sort()).toEqual([
    ["dynamic/a.ts", "dynamic/b.tsx"],
    ["inline/a.ts", "inline/b.ts"],
    ["reexport/a.ts", "reexport/b.ts", "reexport/index.ts"],
    ["self.ts"],
  ]);
});

// Two starts of node, which a busy computer makes slow; it measures no speed.
test("the check fails and names the files of a circle", () => {
  const script = join(dirname(fileURLToPath(import.meta.url)), "cycles.mjs");
  const run = (files) => spawnSync(process.execPath, [script, makeFiles(files)], { encoding: "utf8" });
  expect(run({ "a.ts": 'import "./b";', "b.ts": "export {};" }).status).toBe(0);
  rmSync(root, { recursive: true });
  const failed = run({ "a.ts": 'import "./b";', "b.ts": 'import "./a";' });
  expect(failed.status).toBe(1);
  expect(failed.stderr).toContain("These 2 files import one another");
  expect(failed.stderr).toMatch(/ {2}a\.ts\n {2}b\.ts\n/);
}, 60_000);
