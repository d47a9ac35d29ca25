// Puts the page together in one folder that any static server can serve
// (default build/web/, or the folder given): the page's own files, the
// package's modules (js/src, and the WebAssembly module js/lib/duviza_core.js
// that the `wasm` preset built), and fflate's browser build for the PNG
// deflate and the zip of all results.  Everything the page uses is in that
// folder: it fetches nothing from anywhere else.
//
// Browsers resolve no bare module names ("fflate") in a worker, so the
// one such import of the package is pointed at the copy beside it.

import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..");
const out = resolve(process.argv[2] ?? join(root, "build", "web"));

const core = join(root, "js", "lib", "duviza_core.js");
const fflate = join(root, "js", "node_modules", "fflate", "esm", "browser.js");
for (const [path, how] of [
  [core, "cmake --preset wasm && cmake --build --preset wasm"],
  [fflate, "npm ci in js/"],
]) {
  if (!existsSync(path)) {
    console.error(`${path} is missing: run ${how} first`);
    process.exit(1);
  }
}

rmSync(out, { recursive: true, force: true });
for (const folder of ["", "duviza/src", "duviza/lib", "vendor"]) mkdirSync(join(out, folder), { recursive: true });
for (const name of ["index.html", "page.css", "page.js", "worker.js", "viewer.js"])
  copyFileSync(join(here, "src", name), join(out, name));
copyFileSync(join(root, "js", "src", "index.js"), join(out, "duviza", "src", "index.js"));
copyFileSync(core, join(out, "duviza", "lib", "duviza_core.js"));
copyFileSync(fflate, join(out, "vendor", "fflate.js"));
const png = readFileSync(join(root, "js", "src", "png.js"), "utf8");
const pointed = png.replace('from "fflate";', 'from "../../vendor/fflate.js";');
if (pointed === png) {
  console.error("js/src/png.js no longer imports fflate as the page expects");
  process.exit(1);
}
writeFileSync(join(out, "duviza", "src", "png.js"), pointed);
console.log(join(out, "index.html"));
