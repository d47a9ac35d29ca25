// The package's contract beyond the tool's bytes: what it takes and
// refuses, progress and cancel, the library's statuses as exceptions, and
// the package as `npm pack` makes it, installed offline from its tarball.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { Cancelled, DITHERS, DuvizaError, quantize, remap, statusText, version } from "../src/index.js";
import { readSample, root, scratch } from "./support.js";

test("the version is the project's", () => {
  const cmake = execFileSync("grep", ["-m1", "project(duviza VERSION", join(root, "CMakeLists.txt")]).toString();
  assert.equal(version, /VERSION ([0-9.]+)/.exec(cmake)[1]);
});

test("bad arguments are refused before the library is called", () => {
  const picture = readSample("rose.bmp");
  const kCases = [
    { what: "colors 0", call: () => quantize(picture, { colors: 0 }), error: RangeError },
    { what: "colors 257", call: () => quantize(picture, { colors: 257 }), error: RangeError },
    { what: "colors 2.5", call: () => quantize(picture, { colors: 2.5 }), error: TypeError },
    { what: "an unknown dither", call: () => quantize(picture, { dither: "ordered" }), error: RangeError },
    { what: "an unknown palette choice", call: () => quantize(picture, { paletteChoice: "eye" }), error: RangeError },
    { what: "strength 101", call: () => quantize(picture, { strength: 101 }), error: RangeError },
    { what: "strength with fs-plain", call: () => quantize(picture, { dither: "fs-plain", strength: 50 }), error: RangeError },
    { what: "data of the wrong length", call: () => quantize({ data: new Uint8Array(10), width: 2, height: 2 }), error: RangeError },
    { what: "no data", call: () => quantize({ width: 1, height: 1 }), error: TypeError },
    { what: "an empty palette", call: () => remap(picture, []), error: RangeError },
    { what: "a palette of no kind", call: () => remap(picture, "red"), error: TypeError },
    { what: "a palette of 257", call: () => remap(picture, new Uint8Array(4 * 257)), error: RangeError },
    { what: "a palette value 256", call: () => remap(picture, [[256, 0, 0]]), error: RangeError },
    { what: "precision -1", call: () => remap(picture, [[0, 0, 0]], { precision: -1 }), error: RangeError },
  ];
  for (const c of kCases) assert.throws(c.call, c.error, c.what);
  assert.deepEqual(DITHERS, ["fs", "fs-plain", "none"]);
});

test("RGB and RGBA data of the same opaque picture give the same result", () => {
  const rgba = readSample("coffee_600x400.bmp");
  const rgb = new Uint8Array((rgba.data.length / 4) * 3);
  for (let i = 0, o = 0; i < rgba.data.length; i += 4, o += 3) rgb.set(rgba.data.subarray(i, i + 3), o);
  const kCases = [{ colors: 256 }, { colors: 7, dither: "none" }];
  for (const c of kCases) {
    const a = quantize(rgba, c), b = quantize({ data: rgb, width: rgba.width, height: rgba.height }, c);
    assert.deepEqual(a.palette, b.palette, JSON.stringify(c));
    assert.deepEqual(a.indices, b.indices, JSON.stringify(c));
  }
});

test("a picture with few colours keeps them exactly, with their alpha", () => {
  // Four colours, one of them half clear, in a 3 x 2 picture.
  const colours = [[255, 0, 0, 255], [0, 0, 255, 128], [0, 255, 0, 255], [255, 0, 0, 255], [10, 20, 30, 255], [0, 0, 255, 128]];
  const picture = { data: Uint8Array.from(colours.flat()), width: 3, height: 2 };
  const result = quantize(picture, { colors: 8 });
  assert.equal(result.colors, 4);
  for (let i = 0; i < colours.length; ++i)
    assert.deepEqual([...result.palette.subarray(4 * result.indices[i], 4 * result.indices[i] + 4)], colours[i], `pixel ${i}`);
});

test("progress rises to 100 and a true answer cancels with the library's status", () => {
  const picture = readSample("astronaut_512.bmp");
  const seen = [];
  quantize(picture, { onProgress: (percent) => void seen.push(percent) });
  assert.ok(seen.length > 2);
  for (let i = 1; i < seen.length; ++i) assert.ok(seen[i] >= seen[i - 1], `progress falls at ${i}`);
  assert.equal(seen.at(-1), 100);
  assert.ok(seen.some((p) => p > 50 && p < 100), "the mapping's share is reported");

  const kCases = [
    { what: "while the palette is chosen", at: 10 },
    { what: "while the pixels are mapped", at: 60 },
  ];
  for (const c of kCases) {
    let after = 0;
    assert.throws(
      () => quantize(picture, { onProgress: (percent) => percent >= c.at && ++after > 0 }),
      (error) => error instanceof Cancelled && error.status === 1 && /error 0001: /.test(error.message),
      c.what,
    );
    assert.equal(after, 1, `${c.what}: nothing runs on after the cancel`);
  }
  // Requests go on working after cancels (the engine's jobs were closed).
  for (let i = 0; i < 4; ++i) quantize(readSample("rose.bmp"), { colors: 8 });
});

test("an exception of onProgress stops the request and comes out unchanged", () => {
  const mine = new Error("mine");
  assert.throws(() => remap(readSample("rose.bmp"), [[0, 0, 0], [255, 255, 255]], { onProgress: () => { throw mine; } }),
    (error) => error === mine);
  assert.equal(quantize(readSample("rose.bmp"), { colors: 4 }).colors, 4);
});

test("the library's statuses are exceptions with its code and text", () => {
  // A picture higher than the engine maps is the library's refusal, not
  // the package's: its status and text come through as they are.
  const kCases = [
    { what: "quantize", call: (picture) => quantize(picture) },
    { what: "remap", call: (picture) => remap(picture, [[0, 0, 0], [9, 9, 9]], { dither: "fs" }) },
  ];
  const tall = { data: new Uint8Array(4 * 65535).fill(200), width: 1, height: 65535 };
  for (const c of kCases) {
    assert.throws(() => c.call(tall), (error) => error instanceof DuvizaError && !(error instanceof Cancelled) &&
      error.status === 0x44 && error.message === `error 0044: ${statusText(0x44)}`, c.what);
  }
  assert.match(statusText(0x44), /height/);
  assert.equal(statusText(0x20), "Insufficient Memory");
  // One row fewer is served.
  assert.equal(remap({ ...tall, height: 65534, data: tall.data.subarray(0, 4 * 65534) }, [[0, 0, 0]]).colors, 1);
});

test("npm pack makes a package that installs offline from its tarball and works", () => {
  const space = scratch();
  try {
    const packDir = join(space.folder, "pack");
    execFileSync("mkdir", ["-p", packDir]);
    execFileSync("npm", ["pack", "--pack-destination", packDir, "--silent"], { cwd: join(root, "js"), stdio: "pipe" });
    const tarball = readdirSync(packDir).find((f) => f.endsWith(".tgz"));
    assert.ok(tarball, "npm pack wrote a tarball");
    const app = join(space.folder, "app");
    execFileSync("mkdir", ["-p", app]);
    writeFileSync(join(app, "package.json"), JSON.stringify({ name: "app", version: "1.0.0", type: "module" }));
    execFileSync("npm", ["install", "--offline", "--no-audit", "--no-fund", join(packDir, tarball)],
      { cwd: app, stdio: "pipe", env: { ...process.env, npm_config_cache: join(space.folder, "empty-cache") } });
    writeFileSync(join(app, "run.js"), [
      'import { quantize, encodePng } from "duviza";',
      "const data = new Uint8Array(4 * 64 * 64);",
      "for (let i = 0; i < data.length; i += 4) data.set([i % 251, (i >> 6) % 256, 128, 255], i);",
      "const result = quantize({ data, width: 64, height: 64 }, { colors: 16 });",
      "process.stdout.write(JSON.stringify({ colors: result.colors, png: encodePng(result).length }));",
    ].join("\n"));
    const out = JSON.parse(execFileSync("node", ["run.js"], { cwd: app }).toString());
    assert.equal(out.colors, 16);
    assert.ok(out.png > 100);
  } finally {
    space.remove();
  }
});
