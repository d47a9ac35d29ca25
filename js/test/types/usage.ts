// Calls of the package as a TypeScript program writes them: this file must
// type-check under --strict against src/index.d.ts.
import { Cancelled, DITHERS, DuvizaError, PALETTE_CHOICES, encodePng, quantize, remap, statusText, version } from "../../src/index.js";
import type { Dither, PaletteChoice, Picture, Result } from "../../src/index.js";

const picture: Picture = { data: new Uint8ClampedArray(4 * 6), width: 3, height: 2 };
const result: Result = quantize(picture, { colors: 16, dither: "fs", strength: 80, onProgress: (p: number) => p > 99 });
const again: Result = remap(picture, result, { dither: "none", precision: 256 });
remap(picture, [[0, 0, 0], [255, 255, 255, 128]]);
remap(picture, new Uint8Array(8));
const png: Uint8Array = encodePng(again, { level: 9, bits: 8 });
const dithers: readonly Dither[] = DITHERS;
const choices: readonly PaletteChoice[] = PALETTE_CHOICES;
quantize(picture, { colors: 8, paletteChoice: choices[1] === "mse" ? "mse" : "perceptual" });
const text: string = statusText(0x20) + version + String(png.length + dithers.length + result.colors);
try {
  quantize(picture);
} catch (error) {
  if (error instanceof Cancelled || error instanceof DuvizaError) console.log(error.status, text);
}
