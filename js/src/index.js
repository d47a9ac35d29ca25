// duviza in JavaScript: the library's palette choice and exact mapping,
// compiled to WebAssembly (js/lib/duviza_core.js, the `wasm` preset), for
// Node and for browsers alike.
//
// Every request goes through the buffer entry points of duviza_buffer.h,
// as the tool's do, with the tool's defaults: quantize() is `duviza reduce
// --colors N` (a palette chosen for the picture, for the eye unless
// paletteChoice is "mse", then the limited, selective diffusion in bands at
// the tool's strength), remap() is `--palette FILE`
// (nearest colours unless a dither is asked for).  A picture with any alpha
// below 255 goes with its alpha (RDB_ALPHA), one whose every alpha is 255
// as plain red-green-blue, as the tool decides it; so the indices and the
// palette are the tool's for the same pixels.
//
// The module is single-threaded and synchronous: a request runs to its end
// on the calling thread (in a page, run it in a Web Worker; web/ does).

import createDuvizaCore from "../lib/duviza_core.js";
import { writePng } from "./png.js";

// The module is compiled and started within this call (the `wasm` preset
// links it so), its exports put on `core`.
const core = {};
createDuvizaCore(core);
if (!core.calledRun) throw new Error("the duviza WebAssembly module did not start");

// The header's codes, read from the module itself (js/core/wasm_exports.c).
const [RDB_RGB, RDB_TOP_DOWN, RDB_ALPHA, RDE_OK, RDE_CANCELED, RDE_NO_MEMORY, RDB_PERCEPTUAL, RDB_BANDS] =
  Array.from(new Uint32Array(core.HEAPU8.buffer, core._DuvizaConstants(), 8));

/** The library's version, as `duviza --version` prints it. */
export const version = core.UTF8ToString(core._DuvizaVersion());

// --dither's values, as the tool takes them: "fs" the limited, selective
// diffusion (the default of quantize), "fs-plain" plain Floyd-Steinberg,
// "none" nearest colours (the default of remap).
export const DITHERS = Object.freeze(["fs", "fs-plain", "none"]);
// The tool's strength of the selective diffusion.
const kToolStrength = 100;
// --palette-choice's values, as the tool takes them: "perceptual" (the
// default of quantize) the palette chosen for the eye (RDB_PERCEPTUAL),
// "mse" the one of least squared error.
export const PALETTE_CHOICES = Object.freeze(["perceptual", "mse"]);

/** The library's text for a status code. */
export function statusText(status) {
  const size = 1024;
  const text = core._malloc(size);
  if (text === 0) return "";
  try {
    if (core._LoadStringA(0, status, text, size) === 0 && core._LoadStringA(0, 0xffff, text, size) === 0)
      return "(the library's string table has no text for this status)";
    return core.UTF8ToString(text).replace(/[\r\n]+/g, " ");
  } finally {
    core._free(text);
  }
}

/** A status of the library other than success: `status` is its code. */
export class DuvizaError extends Error {
  constructor(status) {
    super(`error ${status.toString(16).toUpperCase().padStart(4, "0")}: ${statusText(status)}`);
    this.name = "DuvizaError";
    this.status = status;
  }
}

/** The request was cancelled by its onProgress function. */
export class Cancelled extends DuvizaError {
  constructor(status) {
    super(status);
    this.name = "Cancelled";
  }
}

// Memory of the module's, freed together however a request ends.
class Allocations {
  constructor() {
    this.blocks = [];
  }
  take(bytes) {
    // The module's addresses are 32 bits: a larger block cannot be had, and
    // its size must not reach malloc cut to 32 bits.
    if (!(bytes <= 0xffff0000)) throw new DuvizaError(RDE_NO_MEMORY);
    const at = core._malloc(Math.max(bytes, 1));
    if (at === 0) throw new DuvizaError(RDE_NO_MEMORY);
    this.blocks.push(at);
    return at;
  }
  free() {
    for (const at of this.blocks) core._free(at);
    this.blocks = [];
  }
}

// The module's memory grows, and a view of it made before may be detached:
// every access takes a fresh one.
const heap = () => core.HEAPU8;
const words = () => new Uint32Array(core.HEAPU8.buffer);

function checkInteger(name, value, low, high) {
  if (typeof value !== "number" || !Number.isInteger(value))
    throw new TypeError(`${name} must be an integer from ${low} to ${high}, not ${String(value)}`);
  if (value < low || value > high) throw new RangeError(`${name} must be ${low} to ${high}, not ${value}`);
}

// {data, width, height} (an ImageData among them) with 4 bytes a pixel
// (red, green, blue, alpha) or 3 (red, green, blue), rows top first.
function pictureOf(picture) {
  if (picture === null || typeof picture !== "object") throw new TypeError("a picture is {data, width, height}");
  const { data, width, height } = picture;
  checkInteger("width", width, 0, 0x7fffffff);
  checkInteger("height", height, 0, 0x7fffffff);
  if (!(data instanceof Uint8Array || data instanceof Uint8ClampedArray))
    throw new TypeError("a picture's data must be a Uint8Array or Uint8ClampedArray");
  const pixels = width * height;
  const channels = data.length === pixels * 4 ? 4 : data.length === pixels * 3 ? 3 : 0;
  if (channels === 0)
    throw new RangeError(`a ${width} x ${height} picture has ${pixels * 4} bytes (RGBA) or ${pixels * 3} (RGB), not ${data.length}`);
  let alpha = false;
  if (channels === 4) {
    for (let i = 3; i < data.length; i += 4) {
      if (data[i] !== 255) {
        alpha = true;
        break;
      }
    }
  }
  return { data, width, height, channels, alpha };
}

// The picture in the module's memory as a ReductBuffer: red, green, blue
// (and alpha where it has any), the top row first, with `flags` besides.
// Answers its address.
function placePicture(picture, memory, flags = 0) {
  const { data, width, height, channels, alpha } = picture;
  const bytesPerPixel = alpha ? 4 : 3;
  const pixels = memory.take(width * height * bytesPerPixel);
  const to = heap();
  if (channels === bytesPerPixel) {
    to.set(data, pixels);
  } else {
    // RGBA whose alpha is all 255: the colours alone.
    for (let i = 0, o = pixels, n = data.length; i < n; i += 4, o += 3) {
      to[o] = data[i];
      to[o + 1] = data[i + 1];
      to[o + 2] = data[i + 2];
    }
  }
  const buffer = memory.take(20);
  const w = words();
  w.set([pixels, width, height, width * bytesPerPixel, RDB_RGB | RDB_TOP_DOWN | (alpha ? RDB_ALPHA : 0) | flags], buffer >>> 2);
  return buffer;
}

// A progress hook over `onProgress(percent)`, whose true answer cancels;
// `from` and `span` place this call's percentages in the whole request's.
// An exception of onProgress cancels the request and is thrown after it.
class Progress {
  constructor(onProgress, memory) {
    if (onProgress !== undefined && typeof onProgress !== "function")
      throw new TypeError("onProgress must be a function");
    this.onProgress = onProgress;
    this.error = undefined;
    this.from = 0;
    this.span = 100;
    this.hook = 0;
    this.proc = 0;
    if (onProgress === undefined) return;
    this.proc = core.addFunction((_user, _phase, _phases, percentage) => {
      try {
        return this.onProgress(this.from + Math.floor((percentage * this.span) / 100)) ? 1 : 0;
      } catch (error) {
        this.error = error;
        return 1;
      }
    }, "iiiii");
    this.hook = memory.take(8);
    words().set([0, this.proc], this.hook >>> 2);
  }
  share(from, span) {
    this.from = from;
    this.span = span;
  }
  check(status) {
    if (this.error !== undefined) throw this.error;
    if (status === RDE_CANCELED) throw new Cancelled(status);
    if (status !== RDE_OK) throw new DuvizaError(status);
  }
  finish() {
    if (this.proc !== 0) core.removeFunction(this.proc);
    this.proc = 0;
  }
  done() {
    if (this.onProgress !== undefined) this.onProgress(100);
  }
}

function mappingOf(options, fallback) {
  const dither = options.dither ?? fallback;
  if (!DITHERS.includes(dither)) throw new RangeError(`dither must be one of ${DITHERS.join(", ")}, not ${String(dither)}`);
  const strength = options.strength ?? kToolStrength;
  checkInteger("strength", strength, 0, 100);
  if (options.strength !== undefined && dither !== "fs")
    throw new RangeError(`strength belongs to dither "fs", not "${dither}"`);
  return { dither, strength };
}

// Maps the placed picture to the palette record at `record` (its count
// first): one byte an index, the top row first, and the colour table as
// red, green, blue, alpha.
function mapToPalette(picture, buffer, record, mapping, precision, progress, memory) {
  const { width, height, alpha } = picture;
  const count = words()[record >>> 2];
  const indices = memory.take(width * height);
  const colors = memory.take(4 * 256);
  const result = memory.take(28);
  words().set([indices, width, colors, 256, 0, 0, 0], result >>> 2);
  let status;
  if (mapping.dither === "none")
    status = core._ZeDadavaBufferFreePalette_CB(buffer, result, precision, record, 8, progress.hook);
  else if (mapping.dither === "fs-plain")
    status = core._ZeDadavaBufferFreePaletteDiffuse_CB(buffer, result, precision, record, 8, progress.hook);
  else {
    // The selective diffusion in bands (RDB_BANDS), as the tool's default
    // is (on one thread here): the tool's bytes.  A picture with alpha goes
    // without, as in the tool, its diffusion having no banded form.
    if (!alpha) words()[(buffer >>> 2) + 4] |= RDB_BANDS;
    status = core._ZeDadavaBufferFreePaletteDither_CB(buffer, result, precision, record, 8, mapping.strength, progress.hook);
  }
  progress.check(status);
  const used = words()[(result >>> 2) + 5];
  const table = heap().subarray(colors, colors + 4 * Math.min(used, count));
  const palette = new Uint8Array(table.length);
  for (let i = 0; i < table.length; i += 4) {
    palette[i] = table[i + 2];
    palette[i + 1] = table[i + 1];
    palette[i + 2] = table[i];
    palette[i + 3] = alpha ? table[i + 3] : 255;
  }
  return { width, height, indices: heap().slice(indices, indices + width * height), palette, colors: palette.length / 4 };
}

/**
 * Reduces `picture` ({data, width, height}, RGBA or RGB, top row first) to
 * at most `colors` (1 to 256, default 256) colours chosen for it (for the
 * eye, or with `paletteChoice` "mse" for the least squared error), diffused
 * by `dither` ("fs", the default, at `strength` 0 to 100, default 100;
 * "fs-plain"; "none").  Answers {width, height, indices, palette, colors}:
 * one index byte a pixel, the top row first, and the palette as red,
 * green, blue, alpha.
 */
export function quantize(picture, options = {}) {
  const source = pictureOf(picture);
  const colors = options.colors ?? 256;
  checkInteger("colors", colors, 1, 256);
  const paletteChoice = options.paletteChoice ?? "perceptual";
  if (!PALETTE_CHOICES.includes(paletteChoice))
    throw new RangeError(`paletteChoice must be one of ${PALETTE_CHOICES.join(", ")}, not ${String(paletteChoice)}`);
  const mapping = mappingOf(options, "fs");
  const memory = new Allocations();
  const progress = new Progress(options.onProgress, memory);
  try {
    // The flag chooses the palette; the mappings of the same buffer
    // take no notice of it.
    const buffer = placePicture(source, memory, paletteChoice === "perceptual" ? RDB_PERCEPTUAL : 0);
    const record = memory.take(4 + 4 * 256);
    heap().fill(0, record, record + 4 + 4 * 256);
    // As the tool: the choice fills the first half of the progress, the
    // mapping the second.
    progress.share(0, 50);
    progress.check(core._ZeDadavaBufferOptimalPalette_CB(buffer, colors, record, progress.hook));
    progress.share(50, 50);
    const result = mapToPalette(source, buffer, record, mapping, 256, progress, memory);
    progress.done();
    return result;
  } finally {
    progress.finish();
    memory.free();
  }
}

// A palette as a caller gives it: a quantize() result, a flat array of
// red, green, blue, alpha values, or an array of [r, g, b] or [r, g, b, a].
function paletteColours(palette) {
  if (palette !== null && typeof palette === "object" && palette.palette instanceof Uint8Array) palette = palette.palette;
  const colours = [];
  if (Array.isArray(palette) && palette.length > 0 && Array.isArray(palette[0])) {
    for (const entry of palette) {
      if (!Array.isArray(entry) || (entry.length !== 3 && entry.length !== 4))
        throw new TypeError("a palette entry is [r, g, b] or [r, g, b, a]");
      colours.push([entry[0], entry[1], entry[2], entry.length === 4 ? entry[3] : 255]);
    }
  } else if (Array.isArray(palette) || palette instanceof Uint8Array || palette instanceof Uint8ClampedArray) {
    if (palette.length % 4 !== 0) throw new RangeError("a flat palette has four values a colour (red, green, blue, alpha)");
    for (let i = 0; i < palette.length; i += 4) colours.push([palette[i], palette[i + 1], palette[i + 2], palette[i + 3]]);
  } else {
    throw new TypeError("a palette is a quantize() result, a flat RGBA array or an array of [r, g, b(, a)]");
  }
  if (colours.length < 1 || colours.length > 256) throw new RangeError(`a palette has 1 to 256 colours, not ${colours.length}`);
  for (const colour of colours)
    for (const value of colour) checkInteger("a palette value", value, 0, 255);
  return colours;
}

/**
 * Maps `picture` to `palette` (1 to 256 colours): each pixel its nearest
 * colour (dither "none", the default) or diffused ("fs" at `strength`,
 * "fs-plain"); `precision` below 256 maps 7 bits a channel.  A palette's
 * alpha counts for a picture with alpha; a picture whose every alpha is 255
 * is mapped by its colours, as the tool maps it.  Answers what quantize()
 * answers.
 */
export function remap(picture, palette, options = {}) {
  const source = pictureOf(picture);
  const colours = paletteColours(palette);
  const mapping = mappingOf(options, "none");
  const precision = options.precision ?? 256;
  checkInteger("precision", precision, 0, 65535);
  const memory = new Allocations();
  const progress = new Progress(options.onProgress, memory);
  try {
    const buffer = placePicture(source, memory);
    const record = memory.take(4 + 4 * 256);
    const to = heap();
    to.fill(0, record, record + 4 + 4 * 256);
    words()[record >>> 2] = colours.length;
    colours.forEach(([r, g, b, a], i) => {
      to.set([b, g, r, source.alpha ? a : 0], record + 4 + 4 * i);
    });
    const result = mapToPalette(source, buffer, record, mapping, precision, progress, memory);
    progress.done();
    return result;
  } finally {
    progress.finish();
    memory.free();
  }
}

/**
 * The indexed PNG of a quantize() or remap() result: the palette (PLTE),
 * its alpha (tRNS) where any colour is not opaque, the fewest bits a pixel
 * that hold it (1, 4 or 8, as the tool writes; `bits` to ask for more), at
 * zlib `level` 0 to 9 (the tool's default, 2).
 */
export function encodePng(result, options = {}) {
  return writePng(result, options);
}
