// The TypeScript types (src/index.d.ts) against the package's own use of
// them: a program that uses every call type-checks under --strict, and the
// wrong calls of test/types/misuse.ts are each an error.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { root } from "./support.js";

const tsc = join(root, "js", "node_modules", "typescript", "bin", "tsc");
const check = (file) => spawnSync(process.execPath, [tsc, "--noEmit", "--strict", "--module", "nodenext",
  "--moduleResolution", "nodenext", "--target", "es2022", "--lib", "es2022,dom", join(root, "js", "test", "types", file)], { encoding: "utf8" });

test("a program using every call type-checks", () => {
  const run = check("usage.ts");
  assert.equal(run.status, 0, run.stdout + run.stderr);
});

test("each wrong call is a type error", () => {
  const file = readFileSync(join(root, "js", "test", "types", "misuse.ts"), "utf8").split("\n");
  const wrong = file.map((line, i) => [line, i + 1]).filter(([line]) => /^(quantize|remap|encodePng)\(/.test(line)).map(([, n]) => n);
  const run = check("misuse.ts");
  assert.notEqual(run.status, 0);
  const named = new Set([...run.stdout.matchAll(/misuse\.ts\((\d+),\d+\): error/g)].map((m) => Number(m[1])));
  assert.deepEqual([...named].sort((a, b) => a - b), wrong, run.stdout);
});
