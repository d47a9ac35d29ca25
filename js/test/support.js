// What the package's tests share: the sample pictures read as the tool
// reads them, the native tool run on them, and a reader of the PNG files it
// writes (Node's own inflate, a few lines of PNG), so that a test holds the
// package's indices and palette to the tool's whatever the tool's defaults
// are.

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const samples = join(root, "samples");

// The tool of the native build, or DUVIZA_TOOL.
export const tool = process.env.DUVIZA_TOOL ?? join(root, "build", "native", "bin", "duviza");

// A 24-bit BI_RGB BMP (the samples' form) as RGBA pixels, top row first.
export function readBmp(path) {
  const file = readFileSync(path);
  if (file.toString("latin1", 0, 2) !== "BM") throw new Error(`${path}: not a BMP`);
  const offset = file.readUInt32LE(10);
  const width = file.readInt32LE(18);
  const rawHeight = file.readInt32LE(22);
  if (file.readUInt16LE(28) !== 24 || file.readUInt32LE(30) !== 0) throw new Error(`${path}: not 24-bit BI_RGB`);
  const height = Math.abs(rawHeight);
  const stride = Math.ceil((width * 3) / 4) * 4;
  const data = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    const row = offset + stride * (rawHeight > 0 ? height - 1 - y : y);
    for (let x = 0; x < width; ++x) {
      const o = 4 * (y * width + x);
      data[o] = file[row + 3 * x + 2];
      data[o + 1] = file[row + 3 * x + 1];
      data[o + 2] = file[row + 3 * x];
      data[o + 3] = 255;
    }
  }
  return { data, width, height };
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A non-interlaced PNG of 8-bit RGB or RGBA, or of palette indices at 1,
// 2, 4 or 8 bits: {width, height, depth, colourType, pixels (RGBA, or one
// index a pixel), palette (RGBA) }.
export function readPng(bytes) {
  const file = Buffer.from(bytes);
  if (file.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG");
  let at = 8;
  let width = 0, height = 0, depth = 0, colourType = 0, interlace = 0;
  let plte = null, trns = null;
  const idat = [];
  for (;;) {
    const length = file.readUInt32BE(at);
    const type = file.toString("latin1", at + 4, at + 8);
    const data = file.subarray(at + 8, at + 8 + length);
    at += 12 + length;
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      depth = data[8];
      colourType = data[9];
      interlace = data[12];
    } else if (type === "PLTE") plte = data;
    else if (type === "tRNS") trns = data;
    else if (type === "IDAT") idat.push(data);
    else if (type === "IEND") break;
  }
  if (interlace !== 0) throw new Error("interlaced PNG");
  const channels = { 2: 3, 3: 1, 6: 4 }[colourType];
  if (channels === undefined || (colourType !== 3 && depth !== 8)) throw new Error(`PNG colour type ${colourType} at ${depth} bits`);
  const bpp = Math.max(1, (channels * depth) / 8);
  const rowBytes = Math.ceil((width * channels * depth) / 8);
  const raw = inflateSync(Buffer.concat(idat));
  const rows = new Uint8Array(rowBytes * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (rowBytes + 1)];
    const src = raw.subarray(y * (rowBytes + 1) + 1, (y + 1) * (rowBytes + 1));
    const out = rows.subarray(y * rowBytes, (y + 1) * rowBytes);
    const up = y > 0 ? rows.subarray((y - 1) * rowBytes, y * rowBytes) : new Uint8Array(rowBytes);
    for (let i = 0; i < rowBytes; ++i) {
      const a = i >= bpp ? out[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      out[i] = (src[i] + predictor) & 0xff;
    }
  }
  let pixels, palette = null;
  if (colourType === 3) {
    pixels = new Uint8Array(width * height);
    const perByte = 8 / depth;
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; ++x) {
        const byte = rows[y * rowBytes + Math.floor(x / perByte)];
        pixels[y * width + x] = (byte >> (8 - depth * (1 + (x % perByte)))) & ((1 << depth) - 1);
      }
    const count = plte.length / 3;
    palette = new Uint8Array(4 * count);
    for (let i = 0; i < count; ++i) {
      palette.set(plte.subarray(3 * i, 3 * i + 3), 4 * i);
      palette[4 * i + 3] = trns !== null && i < trns.length ? trns[i] : 255;
    }
  } else {
    pixels = new Uint8Array(width * height * 4);
    for (let i = 0; i < width * height; ++i) {
      pixels.set(rows.subarray(i * channels, i * channels + 3), 4 * i);
      pixels[4 * i + 3] = channels === 4 ? rows[i * channels + 3] : 255;
    }
  }
  return { width, height, depth, colourType, pixels, palette };
}

// A sample as the package takes it: a BMP's pixels, or an RGBA PNG's.
export function readSample(name) {
  const path = join(samples, name);
  if (name.endsWith(".bmp")) return readBmp(path);
  const png = readPng(readFileSync(path));
  return { data: png.pixels, width: png.width, height: png.height };
}

// `duviza reduce IN OUT.png ARGS...` on one thread; answers the written
// PNG's indices and palette.
export function toolReduce(input, args) {
  const folder = mkdtempSync(join(tmpdir(), "duviza-js-"));
  try {
    const out = join(folder, "out.png");
    execFileSync(tool, ["reduce", input, out, "--threads", "1", ...args], { stdio: ["ignore", "ignore", "pipe"] });
    const png = readPng(readFileSync(out));
    return { width: png.width, height: png.height, indices: png.pixels, palette: png.palette };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// A result with its colour table in a canonical order: only the entries the
// pixels use, in the order the pixels first use them, the indices renumbered
// to match.  The tool's PNG writer keeps only the entries in use and orders
// them for deflate; two results are the same picture with the same colours
// exactly when their canonical forms are equal byte for byte.
export function canonical(result) {
  const renumber = new Int16Array(256).fill(-1);
  const order = [];
  const indices = new Uint8Array(result.indices.length);
  for (let i = 0; i < result.indices.length; ++i) {
    const index = result.indices[i];
    if (renumber[index] < 0) {
      renumber[index] = order.length;
      order.push(index);
    }
    indices[i] = renumber[index];
  }
  const palette = new Uint8Array(4 * order.length);
  order.forEach((index, at) => palette.set(result.palette.subarray(4 * index, 4 * index + 4), 4 * at));
  return { width: result.width, height: result.height, indices, palette };
}

// A throwaway folder for a test, removed by the returned function.
export function scratch() {
  const folder = mkdtempSync(join(tmpdir(), "duviza-js-"));
  return { folder, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

// The sample pictures every equality test runs over.
export const kSamples = [
  "rose.bmp", "chelsea_451x300.bmp", "wizard.bmp", "coffee_600x400.bmp", "rocket_640x427.bmp", "astronaut_512.bmp",
  "alpha_ball_128.png", "alpha_circles_160.png", "alpha_glass_200x120.png", "alpha_star_96.png",
];
