// The package's indices and palette are the tool's, byte for byte, for the
// same pixels: every sample, at 256, 64 and 16 colours, by every dither,
// and a remap to a palette file; and the package's PNG decodes to them.

import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { encodePng, quantize, remap } from "../src/index.js";
import { canonical, kSamples, readPng, readSample, samples, scratch, toolReduce } from "./support.js";

function assertSameResult(actualResult, expectedResult, what) {
  const actual = canonical(actualResult), expected = canonical(expectedResult);
  assert.equal(actual.width, expected.width, `${what}: width`);
  assert.equal(actual.height, expected.height, `${what}: height`);
  assert.deepEqual(Buffer.from(actual.palette), Buffer.from(expected.palette), `${what}: palette`);
  const first = actual.indices.findIndex((index, i) => index !== expected.indices[i]);
  assert.equal(first, -1, `${what}: indices differ first at pixel ${first}`);
}

const kColourCounts = [256, 64, 16];

for (const name of kSamples) {
  test(`quantize equals duviza reduce --colors for ${name}`, () => {
    const picture = readSample(name);
    for (const colors of kColourCounts) {
      const what = `${name} --colors ${colors}`;
      assertSameResult(quantize(picture, { colors }), toolReduce(join(samples, name), ["--colors", String(colors)]), what);
    }
  });
}

test("each palette choice equals the tool's --palette-choice", () => {
  const kCases = [
    { name: "coffee_600x400.bmp", choice: "mse", colors: 64 },
    { name: "rocket_640x427.bmp", choice: "mse", colors: 16 },
    { name: "alpha_ball_128.png", choice: "mse", colors: 16 },
    { name: "chelsea_451x300.bmp", choice: "perceptual", colors: 32 },
  ];
  for (const c of kCases) {
    const what = `${c.name} --colors ${c.colors} --palette-choice ${c.choice}`;
    const expected = toolReduce(join(samples, c.name), ["--colors", String(c.colors), "--palette-choice", c.choice]);
    assertSameResult(quantize(readSample(c.name), { colors: c.colors, paletteChoice: c.choice }), expected, what);
  }
  // The choices differ, so the default is one of them by its own bytes.
  const rocket = readSample("rocket_640x427.bmp");
  assert.notDeepEqual(Buffer.from(quantize(rocket, { colors: 16 }).palette),
    Buffer.from(quantize(rocket, { colors: 16, paletteChoice: "mse" }).palette));
});

test("every dither equals the tool's --dither", () => {
  const kCases = [
    { name: "coffee_600x400.bmp", dither: "fs-plain", colors: 32 },
    { name: "coffee_600x400.bmp", dither: "none", colors: 32 },
    { name: "alpha_ball_128.png", dither: "fs-plain", colors: 24 },
    { name: "alpha_ball_128.png", dither: "none", colors: 24 },
    { name: "rose.bmp", dither: "fs", colors: 2 },
  ];
  for (const c of kCases) {
    const what = `${c.name} --colors ${c.colors} --dither ${c.dither}`;
    const expected = toolReduce(join(samples, c.name), ["--colors", String(c.colors), "--dither", c.dither]);
    assertSameResult(quantize(readSample(c.name), { colors: c.colors, dither: c.dither }), expected, what);
  }
});

test("remap equals the tool's --palette", () => {
  const space = scratch();
  try {
    // A palette of the package's own choice for one picture, applied to
    // another, by nearest colours and by each diffusion.
    const chosen = quantize(readSample("astronaut_512.bmp"), { colors: 40 });
    const file = join(space.folder, "palette.hex");
    const lines = [];
    for (let i = 0; i < chosen.colors; ++i)
      lines.push([...chosen.palette.subarray(4 * i, 4 * i + 3)].map((v) => v.toString(16).padStart(2, "0")).join(""));
    writeFileSync(file, lines.join("\n") + "\n");
    const picture = readSample("chelsea_451x300.bmp");
    const kCases = [{ dither: "none" }, { dither: "fs" }, { dither: "fs-plain" }];
    for (const c of kCases) {
      const expected = toolReduce(join(samples, "chelsea_451x300.bmp"), ["--palette", file, "--dither", c.dither]);
      assertSameResult(remap(picture, chosen, { dither: c.dither }), expected, `--palette --dither ${c.dither}`);
    }
    assertSameResult(remap(picture, chosen), toolReduce(join(samples, "chelsea_451x300.bmp"), ["--palette", file]),
      "--palette, remap's default");
  } finally {
    space.remove();
  }
});

test("encodePng writes the result's indices, palette and alpha", () => {
  const kCases = [
    { name: "alpha_glass_200x120.png", colors: 256, depth: 8 },
    { name: "wizard.bmp", colors: 16, depth: 4 },
    { name: "rose.bmp", colors: 2, depth: 1 },
    { name: "chelsea_451x300.bmp", colors: 9, depth: 4 },
  ];
  for (const c of kCases) {
    const result = quantize(readSample(c.name), { colors: c.colors });
    const png = readPng(encodePng(result, { level: 9 }));
    assert.equal(png.colourType, 3, c.name);
    assert.equal(png.depth, c.depth, c.name);
    assertSameResult({ width: png.width, height: png.height, indices: png.pixels, palette: png.palette }, result, c.name);
  }
});
