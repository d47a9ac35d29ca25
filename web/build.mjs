// Puts the page together in one folder (default build/web/, or the folder
// given) of three files, index.html, page.css and page.js, that opens from
// any static server and straight from the file system alike.
//
// Why this way: browsers load neither module scripts nor workers from
// file: addresses, so page.js is one classic script (esbuild's bundle of
// src/page.js, the viewer and fflate's zip), and the worker a classic one
// made at run time from a Blob of its own source, which page.js carries as
// a string: src/worker.js bundled with the duviza package (js/src, with the
// WebAssembly module js/lib/duviza_core.js that the `wasm` preset built,
// which carries its WebAssembly inside) and fflate's deflate.  So the page
// fetches nothing but its three files.

import { existsSync, mkdirSync, rmSync } from "node:fs";
import { copyFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { build } from "esbuild";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..");
const out = resolve(process.argv[2] ?? join(root, "build", "web"));

for (const [path, how] of [
  [join(root, "js", "lib", "duviza_core.js"), "cmake --preset wasm && cmake --build --preset wasm"],
  [join(root, "js", "node_modules", "fflate"), "npm ci in js/"],
]) {
  if (!existsSync(path)) {
    console.error(`${path} is missing: run ${how} first`);
    process.exit(1);
  }
}

const common = {
  bundle: true,
  write: false,
  target: "es2022",
  logLevel: "error",
  alias: { duviza: join(root, "js", "src", "index.js") },
  nodePaths: [join(root, "js", "node_modules")],
  mainFields: ["browser", "module", "main"],
  conditions: ["browser"],
};
const worker = await build({ ...common, entryPoints: [join(here, "src", "worker.js")], format: "iife" });
const page = await build({
  ...common,
  entryPoints: [join(here, "src", "page.js")],
  format: "iife",
  define: { WORKER_SOURCE: JSON.stringify(worker.outputFiles[0].text) },
  outfile: join(out, "page.js"),
  write: true,
});
if (page.errors.length > 0) process.exit(1);
mkdirSync(out, { recursive: true });
for (const name of ["index.html", "page.css"]) copyFileSync(join(here, "src", name), join(out, name));
console.log(join(out, "index.html"));
