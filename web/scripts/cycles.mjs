// Fails when modules of the page import each other in a circle, so that each store knows only what lies below it.
// Only imports that load a module count: `import type` and `export type` are left out, and `import()` is in, since it
// too needs the module that it names. `import { type A }` is in as well: it still loads its module.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { argv, exit } from "node:process";
import { fileURLToPath } from "node:url";
import ts from "typescript";

const sourceFile = /\.tsx?$/;

function* walk(folder) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) yield* walk(path);
    else if (sourceFile.test(entry.name)) yield path;
  }
}

/** The specifiers of the imports that load a module when this file runs. */
export function valueImports(path, text) {
  const found = [];
  const visit = (node) => {
    if (ts.isImportDeclaration(node) && !node.importClause?.isTypeOnly) found.push(node.moduleSpecifier.text);
    else if (ts.isExportDeclaration(node) && node.moduleSpecifier && !node.isTypeOnly) {
      found.push(node.moduleSpecifier.text);
    } else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword) {
      const [specifier] = node.arguments;
      if (specifier && ts.isStringLiteralLike(specifier)) found.push(specifier.text);
    }
    ts.forEachChild(node, visit);
  };
  visit(ts.createSourceFile(path, text, ts.ScriptTarget.Latest, true));
  return found;
}

/** The source file that a relative specifier names, as the bundler finds it. */
function resolveImport(files, from, specifier) {
  if (!specifier.startsWith(".")) return undefined;
  const base = resolve(dirname(from), specifier.replace(/\?.*$/, ""));
  return [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")].find((path) =>
    files.has(path),
  );
}

/** Each group of files under `root` that import one another, found as strongly connected components. */
export function findCycles(root) {
  const files = new Set(walk(root));
  const graph = new Map();
  for (const path of files) {
    const targets = valueImports(path, readFileSync(path, "utf8")).map((it) => resolveImport(files, path, it));
    graph.set(path, [...new Set(targets.filter(Boolean))]);
  }

  const order = new Map();
  const low = new Map();
  const stack = [];
  const groups = [];
  const visit = (path) => {
    order.set(path, order.size);
    low.set(path, order.get(path));
    stack.push(path);
    for (const target of graph.get(path)) {
      if (!order.has(target)) visit(target);
      if (stack.includes(target)) low.set(path, Math.min(low.get(path), low.get(target)));
    }
    if (low.get(path) !== order.get(path)) return;
    const group = stack.splice(stack.indexOf(path));
    if (group.length > 1 || graph.get(path).includes(path)) groups.push(group);
  };
  for (const path of graph.keys()) if (!order.has(path)) visit(path);
  return groups.map((group) => group.map((path) => relative(root, path)).sort());
}

if (resolve(argv[1] ?? "") === fileURLToPath(import.meta.url)) {
  const root = resolve(argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), "../src"));
  const groups = findCycles(root);
  for (const group of groups) {
    console.error(`These ${group.length} files import one another, so none can load before the rest:`);
    for (const path of group) console.error(`  ${path}`);
  }
  if (groups.length) exit(1);
}
