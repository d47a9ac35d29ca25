// The page in a real browser (Debian's chromium, headless): pictures
// dropped and picked, the controls moved, the result's pixels read back
// from the page and its downloaded PNG and zip compared with the native
// tool's output for the same file, and no request for anything once the
// page and its worker are ready.  Screenshots of each step are kept under
// build/web-screenshots/ for a person to look at.

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { deflateSync } from "node:zlib";
import { after, before, test } from "node:test";

import { unzipSync } from "../../js/node_modules/fflate/esm/index.mjs";
import { quantize } from "../../js/src/index.js";
import { chunk, kSignature } from "../../js/src/png.js";
import { canonical, readPng, readSample, samples, toolReduce } from "../../js/test/support.js";
import { buildPage, launch, root, serve } from "../support/browser.js";

const shots = join(root, "build", "web-screenshots");
let folder, server, browser, page;
const requests = []; // {url, ready}: every request the page and its worker made
let ready = false;

before(async () => {
  mkdirSync(shots, { recursive: true });
  folder = buildPage(mkdtempSync(join(tmpdir(), "duviza-web-")));
  server = await serve(folder);
  browser = await launch();
  page = await browser.context.newPage();
  page.on("request", (request) => requests.push({ url: request.url(), ready }));
  await page.goto(server.url);
  await page.waitForFunction(() => document.getElementById("version").textContent !== "");
  ready = true;
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const reducedCount = () => page.evaluate(() => Number(document.body.dataset.reduced ?? 0));

// Runs `action` and waits until the page has finished one more reduction
// than before it.
async function andReduced(action) {
  const before = await reducedCount();
  await action();
  await page.waitForFunction((n) => Number(document.body.dataset.reduced ?? 0) > n, before, { timeout: 60000 });
  await page.waitForFunction(() => document.getElementById("progress").hidden);
}

async function setControl(id, value) {
  await page.$eval(`#${id}`, (element, v) => {
    element.value = v;
    element.dispatchEvent(new Event(element.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
  }, String(value));
}

// The result canvas's pixels, as the page shows them.
const shownPixels = () => page.$eval("#result", async (canvas) => {
  const bitmap = await createImageBitmap(canvas);
  const copy = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
  copy.drawImage(bitmap, 0, 0);
  return Array.from(copy.getImageData(0, 0, bitmap.width, bitmap.height).data);
});

// A tool result's pixels: each index's palette colour.
function pixelsOf(result) {
  const out = new Uint8Array(4 * result.indices.length);
  for (let i = 0; i < result.indices.length; ++i) out.set(result.palette.subarray(4 * result.indices[i], 4 * result.indices[i] + 4), 4 * i);
  return out;
}

function assertSame(actualResult, expectedResult, what) {
  const actual = canonical(actualResult), expected = canonical(expectedResult);
  assert.equal(actual.width, expected.width, `${what}: width`);
  assert.equal(actual.height, expected.height, `${what}: height`);
  assert.deepEqual(Buffer.from(actual.palette), Buffer.from(expected.palette), `${what}: palette`);
  const first = actual.indices.findIndex((v, i) => v !== expected.indices[i]);
  assert.equal(first, -1, `${what}: indices differ first at pixel ${first}`);
}

async function download(buttonId) {
  const [file] = await Promise.all([page.waitForEvent("download"), page.click(`#${buttonId}`)]);
  return { name: file.suggestedFilename(), bytes: readFileSync(await file.path()) };
}

function pngResult(bytes) {
  const png = readPng(bytes);
  return { width: png.width, height: png.height, indices: png.pixels, palette: png.palette };
}

test("a dropped picture is reduced as the tool reduces it, and shown", async () => {
  const name = "rocket_640x427.bmp";
  const bytes = [...readFileSync(join(samples, name))];
  await andReduced(async () => {
    const transfer = await page.evaluateHandle(({ bytes, name }) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], name, { type: "image/bmp" }));
      return data;
    }, { bytes, name });
    await page.dispatchEvent("#drop", "drop", { dataTransfer: transfer });
  });
  const expected = toolReduce(join(samples, name), ["--colors", "256"]);
  assert.deepEqual(Buffer.from(await shownPixels()), Buffer.from(pixelsOf(expected)), "the result canvas");
  assert.ok(await page.evaluate(() => Number(document.body.dataset.progressShown ?? 0)) > 1, "the progress bar moved");
  const swatches = await page.$$eval("#swatches span", (s) => s.length);
  assert.equal(swatches, quantize(readSample(name), { colors: 256 }).colors, "a swatch for each colour of the palette");
  assert.match(await page.textContent("#ratio"), /^[0-9.]+ %, [0-9.]+× smaller$/);
  await page.screenshot({ path: join(shots, "1-dropped.png") });
});

test("several pictures picked at once, the controls moved, the PNG downloaded", async () => {
  const names = ["coffee_600x400.bmp", "alpha_ball_128.png", "wizard.bmp"];
  await andReduced(() => page.setInputFiles("#files", names.map((n) => join(samples, n))));
  assert.equal(await page.$$eval("#pictures button", (b) => b.length), 4);

  const kCases = [
    { what: "64 colours", set: [["colors", 64]], args: ["--colors", "64"] },
    { what: "16 colours, plain diffusion", set: [["colors", 16], ["dither", "fs-plain"]], args: ["--colors", "16", "--dither", "fs-plain"] },
    { what: "16 colours, no diffusion", set: [["dither", "none"]], args: ["--colors", "16", "--dither", "none"] },
  ];
  for (const c of kCases) {
    for (const [id, value] of c.set) await andReduced(() => setControl(id, value));
    const expected = toolReduce(join(samples, names[0]), c.args);
    assert.deepEqual(Buffer.from(await shownPixels()), Buffer.from(pixelsOf(expected)), `${c.what}: the result canvas`);
    const file = await download("download");
    assert.equal(file.name, `coffee_600x400-${c.set.find(([id]) => id === "colors")?.[1] ?? 16}.png`);
    assertSame(pngResult(file.bytes), expected, `${c.what}: the downloaded PNG`);
  }
  await page.screenshot({ path: join(shots, "2-sixteen-colours.png") });

  // A strength other than the tool's: the package's own result in Node.
  await andReduced(() => setControl("dither", "fs"));
  await andReduced(() => setControl("strength", 40));
  const file = await download("download");
  assertSame(pngResult(file.bytes), quantize(readSample(names[0]), { colors: 16, strength: 40 }), "strength 40");
});

test("a picture with alpha keeps it, over a checkerboard", async () => {
  await setControl("strength", 100);
  await andReduced(() => setControl("colors", 256));
  await andReduced(() => page.click('#pictures button:has-text("alpha_ball_128.png")'));
  await setControl("zoom", "4");
  const file = await download("download");
  const result = pngResult(file.bytes);
  assert.ok(result.palette.some((v, i) => i % 4 === 3 && v < 255), "the PNG has transparent colours");
  assertSame(result, toolReduce(join(samples, "alpha_ball_128.png"), ["--colors", "256"]), "alpha_ball_128.png");
  const width = await page.$eval("#result", (c) => c.getBoundingClientRect().width);
  assert.equal(width, 128 * 4, "zoom 400 % draws each pixel 4 wide");
  await page.screenshot({ path: join(shots, "3-alpha-zoomed.png") });
});

test("the split slider moves the boundary between original and result", async () => {
  await setControl("zoom", "fit");
  await page.click('#pictures button:has-text("wizard.bmp")');
  await page.waitForFunction(() => !document.getElementById("download").disabled);
  const kCases = [{ split: 20 }, { split: 75 }];
  for (const c of kCases) {
    await setControl("split", c.split);
    const clip = await page.$eval("#result", (e) => e.style.clipPath);
    assert.equal(clip, `inset(0px 0px 0px ${c.split}%)`, `split ${c.split}`);
    const divider = await page.$eval("#divider", (d) => d.getBoundingClientRect().left - d.parentElement.getBoundingClientRect().left);
    const stage = await page.$eval("#stage", (s) => s.getBoundingClientRect().width);
    assert.ok(Math.abs(divider - (stage * c.split) / 100) <= 1, `split ${c.split}: the divider at ${divider} of ${stage}`);
  }
  await page.screenshot({ path: join(shots, "4-split.png") });
});

test("download all gives every picture's PNG in one zip", async () => {
  await andReduced(() => setControl("colors", 32));
  const file = await download("download-all");
  assert.equal(file.name, "duviza-results.zip");
  const entries = unzipSync(new Uint8Array(file.bytes));
  const kCases = [
    { entry: "rocket_640x427-32.png", sample: "rocket_640x427.bmp" },
    { entry: "coffee_600x400-32.png", sample: "coffee_600x400.bmp" },
    { entry: "alpha_ball_128-32.png", sample: "alpha_ball_128.png" },
    { entry: "wizard-32.png", sample: "wizard.bmp" },
  ];
  assert.deepEqual(Object.keys(entries).sort(), kCases.map((c) => c.entry).sort());
  for (const c of kCases)
    assertSame(pngResult(entries[c.entry]), toolReduce(join(samples, c.sample), ["--colors", "32"]), c.entry);
});

// A grey RGB PNG of width x height (tiny however large, as it deflates to
// almost nothing).
function greyPng(width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const raw = Buffer.alloc((3 * width + 1) * height, 128);
  for (let y = 0; y < height; ++y) raw[y * (3 * width + 1)] = 0;
  return Buffer.concat([Uint8Array.from(kSignature), chunk("IHDR", header), chunk("IDAT", deflateSync(raw)),
    chunk("IEND", new Uint8Array(0))]);
}

test("a picture beyond the browser's or the library's limits is refused with a message, and the page goes on", async () => {
  const kCases = [
    { what: "a file the browser cannot decode", name: "cut.png", bytes: greyPng(300, 200).subarray(0, 60),
      message: /^cut\.png: this browser cannot decode cut\.png/ },
    { what: "higher than the engine maps", name: "tall.png", bytes: greyPng(1, 65535),
      message: /^tall\.png: error 0044: The height value exceeded/ },
  ];
  for (const c of kCases) {
    const name = c.name;
    await page.setInputFiles("#files", { name, mimeType: "image/png", buffer: c.bytes });
    await page.waitForFunction((n) => document.getElementById("message").textContent.startsWith(n), name, { timeout: 60000 });
    assert.match(await page.textContent("#message"), c.message, c.what);
    assert.equal(await page.$eval("#message", (m) => m.classList.contains("bad")), true, c.what);
    assert.equal(await page.$eval(`#pictures button:last-child`, (b) => b.classList.contains("failed")), true, c.what);
  }
  await page.screenshot({ path: join(shots, "5-refused.png") });
  // The other pictures are still there and still reduce.
  await page.click('#pictures button:has-text("rocket_640x427.bmp")');
  assert.equal(await page.textContent("#message"), "");
  await andReduced(() => setControl("colors", 48));
  const expected = toolReduce(join(samples, "rocket_640x427.bmp"), ["--colors", "48"]);
  assert.deepEqual(Buffer.from(await shownPixels()), Buffer.from(pixelsOf(expected)), "rocket at 48 colours");
});

// A 1 x 1 GIF of `frames` frames, black then white, looping: the least
// an animation can be (each frame's image data is the two-colour LZW stream
// of one pixel, clear code, index, end code).
function animatedGif(frames) {
  const parts = [Buffer.from("GIF89a", "latin1"), Buffer.from([1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255]),
    Buffer.from([0x21, 0xff, 11, ...Buffer.from("NETSCAPE2.0", "latin1"), 3, 1, 0, 0, 0])];
  for (let f = 0; f < frames; ++f) {
    parts.push(Buffer.from([0x21, 0xf9, 4, 0, 10, 0, 0, 0]), Buffer.from([0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0]),
      Buffer.from([2, 2, f % 2 === 0 ? 0x44 : 0x4c, 1, 0]));
  }
  parts.push(Buffer.from([0x3b]));
  return Buffer.concat(parts);
}

test("an animation is reduced by its first frame, and the page says so", async () => {
  const kCases = [
    { name: "blink.gif", frames: 3, message: /^blink\.gif is an animation of 3 frames: only its first frame is reduced$/ },
    { name: "still.gif", frames: 1, message: /^$/ },
  ];
  for (const c of kCases) {
    await andReduced(() => page.setInputFiles("#files", { name: c.name, mimeType: "image/gif", buffer: animatedGif(c.frames) }));
    assert.match(await page.textContent("#message"), c.message, c.name);
    assert.deepEqual((await shownPixels()).slice(0, 4), [0, 0, 0, 255], `${c.name}: the first frame, black`);
  }
});

test("the page opens straight from the file system too", async () => {
  const local = await browser.context.newPage();
  try {
    await local.goto(pathToFileURL(join(folder, "index.html")).href);
    await local.waitForFunction(() => document.getElementById("version").textContent !== "", undefined, { timeout: 30000 });
    await local.setInputFiles("#files", join(samples, "rose.bmp"));
    await local.waitForFunction(() => document.body.dataset.reduced === "1", undefined, { timeout: 30000 });
    const [file] = await Promise.all([local.waitForEvent("download"), local.click("#download")]);
    assertSame(pngResult(readFileSync(await file.path())), toolReduce(join(samples, "rose.bmp"), ["--colors", "256"]), "from file:");
  } finally {
    await local.close();
  }
});

test("nothing is fetched once the page is ready", () => {
  const local = (r) => r.url.startsWith("blob:") || r.url.startsWith("data:");
  const loaded = requests.filter((r) => !r.ready && !local(r)).map((r) => new URL(r.url).pathname).sort();
  assert.deepEqual(loaded, ["/", "/page.css", "/page.js"], "the page's three files and nothing else");
  const late = requests.filter((r) => r.ready && !r.url.startsWith("blob:") && !r.url.startsWith("data:"));
  assert.deepEqual(late.map((r) => r.url), []);
  assert.deepEqual(requests.filter((r) => !r.url.startsWith(server.url) && !r.url.startsWith("blob:") && !r.url.startsWith("data:")), []);
});
