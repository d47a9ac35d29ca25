// The page against the native tool on a 12-megapixel photograph: how much
// slower is the library in WebAssembly, in headless chromium, than the
// tool on one thread, for --colors 256 with the default dithering?  And a
// picture of more than 20 MB dropped on the page: does the page stay responsive, and
// does the reduction end (or say clearly why not)?  All in one run.
//
//   node bench/wasm_page.mjs      (bench/wasm_page.sh builds what it needs)
//   RUNS=5 (default 3)
//
// The photograph: samples/astronaut_512.bmp scaled to 4000 x 3000 with a
// little deterministic grain, so that it has a photograph's count of
// colours, written as a BMP (no decoder in the time on either side to
// speak of).  The large picture: the same at 7000 x 5000 (35 megapixels)
// with less grain, a PNG of more than 20 MB.  Both are made here, in build/bench-wasm/.
//
// Prints medians, side by side:
//   1. the tool, `duviza reduce photo.bmp out.bmp --colors 256 --threads 1`
//      (read, reduce, write), and the same writing its PNG;
//   2. the package in Node (quantize() alone, the same WebAssembly);
//   3. the page: the worker's quantize() time, and the whole of it, from
//      the file given to the result shown (decode, reduce, PNG at level 9);
//   and the ratios of 2 and 3 to the tool's BMP time (goal: the page's
//   reduction at most 3 x).  Then the 20 MB picture: the longest the
//   page's thread was kept from running (a timer every 20 ms), and the
//   outcome.

import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";

import { quantize } from "../js/src/index.js";
import { chunk, kSignature } from "../js/src/png.js";
import { readBmp, tool } from "../js/test/support.js";
import { buildPage, launch, root, serve } from "../web/support/browser.js";

const runs = Number(process.env.RUNS ?? 3);
const work = join(root, "build", "bench-wasm");
mkdirSync(work, { recursive: true });

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The sample scaled (bilinear) to width x height, with grain of `amplitude`
// from a fixed linear congruential sequence: RGB bytes, top row first.
function photograph(width, height, amplitude) {
  const sample = readBmp(join(root, "samples", "astronaut_512.bmp"));
  const out = new Uint8Array(width * height * 3);
  let seed = 12345;
  for (let y = 0; y < height; ++y) {
    const fy = (y * (sample.height - 1)) / (height - 1), y0 = Math.floor(fy), y1 = Math.min(y0 + 1, sample.height - 1), ty = fy - y0;
    for (let x = 0; x < width; ++x) {
      const fx = (x * (sample.width - 1)) / (width - 1), x0 = Math.floor(fx), x1 = Math.min(x0 + 1, sample.width - 1), tx = fx - x0;
      for (let c = 0; c < 3; ++c) {
        const at = (xx, yy) => sample.data[4 * (yy * sample.width + xx) + c];
        const v = (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) + (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
        seed = (seed * 1103515245 + 12345) >>> 0;
        const grain = ((seed >>> 16) / 65536 - 0.5) * 2 * amplitude;
        out[3 * (y * width + x) + c] = Math.max(0, Math.min(255, Math.round(v + grain)));
      }
    }
  }
  return out;
}

function writeBmp(path, rgb, width, height) {
  const stride = Math.ceil((3 * width) / 4) * 4;
  const file = Buffer.alloc(54 + stride * height);
  file.write("BM", 0, "latin1");
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(54, 10);
  file.writeUInt32LE(40, 14);
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(24, 28);
  file.writeUInt32LE(stride * height, 34);
  for (let y = 0; y < height; ++y) {
    const row = 54 + stride * (height - 1 - y);
    for (let x = 0; x < width; ++x) {
      const i = 3 * (y * width + x);
      file[row + 3 * x] = rgb[i + 2];
      file[row + 3 * x + 1] = rgb[i + 1];
      file[row + 3 * x + 2] = rgb[i];
    }
  }
  writeFileSync(path, file);
}

function writePngRgb(path, rgb, width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const raw = Buffer.alloc((3 * width + 1) * height);
  // Each row filtered by Sub (the difference from the pixel to the left),
  // as encoders do for photographs.
  for (let y = 0; y < height; ++y) {
    const row = y * (3 * width + 1), from = 3 * width * y;
    raw[row] = 1;
    for (let i = 0; i < 3 * width; ++i) raw[row + 1 + i] = (rgb[from + i] - (i >= 3 ? rgb[from + i - 3] : 0)) & 0xff;
  }
  writeFileSync(path, Buffer.concat([Uint8Array.from(kSignature), chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 6 })), chunk("IEND", new Uint8Array(0))]));
}

const photo = join(work, "photo12.bmp");
if (!existsSync(photo)) writeBmp(photo, photograph(4000, 3000, 10), 4000, 3000);
const big = join(work, "big.png");
if (!existsSync(big)) writePngRgb(big, photograph(7000, 5000, 2), 7000, 5000);

function timed(fn) {
  const start = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

// 1. The tool.
const toolBmp = [], toolPng = [];
for (let i = 0; i < runs; ++i) {
  toolBmp.push(timed(() => execFileSync(tool, ["reduce", photo, join(work, "out.bmp"), "--colors", "256", "--threads", "1", "-f"])));
  toolPng.push(timed(() => execFileSync(tool, ["reduce", photo, join(work, "out.png"), "--colors", "256", "--threads", "1", "-f"])));
}

// 2. The package in Node.
const pixels = readBmp(photo);
const node = [];
for (let i = 0; i < runs; ++i) node.push(timed(() => quantize(pixels, { colors: 256 })));

// 3. The page.
const folder = buildPage(join(work, "web"));
const server = await serve(folder);
const browser = await launch();
const page = await browser.context.newPage();
await page.goto(server.url);
await page.waitForFunction(() => document.getElementById("version").textContent !== "");
const pageReduce = [], pageWhole = [];
for (let i = 0; i < runs; ++i) {
  const before = await page.evaluate(() => Number(document.body.dataset.reduced ?? 0));
  const start = Date.now();
  await page.setInputFiles("#files", photo);
  await page.waitForFunction((n) => Number(document.body.dataset.reduced ?? 0) > n, before, { timeout: 600000, polling: 20 });
  pageWhole.push(Date.now() - start);
  pageReduce.push(Number(await page.evaluate(() => document.body.dataset.reduceMs)));
}

// The 20 MB picture, on a fresh page, the page's thread watched.
const fresh = await browser.context.newPage();
await fresh.goto(server.url);
await fresh.waitForFunction(() => document.getElementById("version").textContent !== "");
await fresh.evaluate(() => {
  window.longestStall = 0;
  let last = performance.now();
  setInterval(() => {
    const now = performance.now();
    window.longestStall = Math.max(window.longestStall, now - last - 20);
    last = now;
  }, 20);
});
const bigStart = Date.now();
await fresh.setInputFiles("#files", big);
await fresh.waitForFunction(() => document.body.dataset.reduced === "1" || document.body.dataset.failed !== undefined,
  undefined, { timeout: 600000, polling: 50 });
const bigWhole = Date.now() - bigStart;
const outcome = await fresh.evaluate(() => document.body.dataset.failed ?? `reduced in ${Math.round(Number(document.body.dataset.reduceMs))} ms`);
const stall = await fresh.evaluate(() => window.longestStall);
await fresh.screenshot({ path: join(work, "big.png.screenshot.png") });
await browser.close();
await server.close();

const tb = median(toolBmp);
const row = (what, ms, ratio = true) => console.log(`${what.padEnd(62)} ${ms.toFixed(0).padStart(7)} ms${ratio ? `  ${(ms / tb).toFixed(2)} x the tool` : ""}`);
console.log(`12-megapixel photograph (4000 x 3000), --colors 256, default dithering; medians of ${runs}`);
row("tool, one thread, BMP in and out (read, reduce, write)", tb, false);
row("tool, one thread, BMP in, PNG out", median(toolPng));
row("package in Node, quantize()", median(node));
row("page in headless chromium, quantize() in the worker", median(pageReduce));
row("page, file given to result shown (decode, reduce, PNG)", median(pageWhole));
console.log(`goal: the page's reduction at most 3 x the tool: ${median(pageReduce) / tb <= 3 ? "met" : "NOT met"} (${(median(pageReduce) / tb).toFixed(2)} x)`);
console.log(`\nA picture of more than 20 MB: ${big} (${(statSync(big).size / 1e6).toFixed(1)} MB PNG, 7000 x 5000)`);
console.log(`  ${outcome}; ${bigWhole} ms from the file given to the end`);
console.log(`  longest the page's thread was held up: ${stall.toFixed(0)} ms`);
