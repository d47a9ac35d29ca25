// The indexed PNG of a reduction: signature, IHDR (colour type 3), PLTE,
// tRNS where a colour is not opaque, one IDAT, IEND.
//
// Why this way: a palette picture is what a reduction is for, and PNG's
// own form of it is read everywhere.  Rows are packed at the fewest bits a
// pixel that hold the palette (1, 4 or 8, the depths the tool writes; 2 is
// left out for the same reason) and unfiltered: filters predict a byte from
// its neighbours, which suits colour samples, not palette indices, and
// libpng's own advice for palette pictures is filter 0.  The deflate is
// fflate's (a small, dependency-free zlib stream in plain JavaScript, the
// same bytes in Node and in every browser); the tRNS chunk is cut after the
// last entry that is not opaque, as the format allows.
//
// Rejected: CompressionStream (asynchronous, and no choice of level);
// keeping alpha in a separate RGBA PNG (the point is the smaller file).

import { zlibSync } from "fflate";

export const kSignature = [137, 80, 78, 71, 13, 10, 26, 10];

const kCrcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// One chunk: its length, type, data and CRC.  Exported (not by index.js)
// for the tests and benchmarks that make PNG files of their own.
export function chunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

// The fewest bits a pixel that hold `count` colours, as the tool writes them.
function depthFor(count) {
  return count <= 2 ? 1 : count <= 16 ? 4 : 8;
}

export function writePng(result, options = {}) {
  if (result === null || typeof result !== "object") throw new TypeError("encodePng takes a quantize() or remap() result");
  const { width, height, indices, palette } = result;
  if (!Number.isInteger(width) || !Number.isInteger(height) || width < 1 || height < 1)
    throw new RangeError("a PNG has at least one pixel");
  if (!(indices instanceof Uint8Array) || indices.length !== width * height)
    throw new TypeError("a result's indices are one byte a pixel");
  if (!(palette instanceof Uint8Array) || palette.length % 4 !== 0 || palette.length < 4 || palette.length > 1024)
    throw new TypeError("a result's palette is 1 to 256 colours of red, green, blue, alpha");
  const count = palette.length / 4;
  const level = options.level ?? 2;
  if (!Number.isInteger(level) || level < 0 || level > 9) throw new RangeError("level must be 0 to 9");
  const bits = options.bits ?? depthFor(count);
  if (![1, 4, 8].includes(bits) || bits < depthFor(count))
    throw new RangeError(`bits must be 1, 4 or 8 and hold ${count} colours`);
  for (let i = 0; i < indices.length; ++i)
    if (indices[i] >= count) throw new RangeError(`pixel ${i} has index ${indices[i]} of a ${count}-colour palette`);

  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header[8] = bits;
  header[9] = 3; // palette colour

  const plte = new Uint8Array(3 * count);
  let opaqueFrom = 0; // entries from here on are all opaque
  for (let i = 0; i < count; ++i) {
    plte.set(palette.subarray(4 * i, 4 * i + 3), 3 * i);
    if (palette[4 * i + 3] !== 255) opaqueFrom = i + 1;
  }
  const trns = new Uint8Array(opaqueFrom);
  for (let i = 0; i < opaqueFrom; ++i) trns[i] = palette[4 * i + 3];

  // Each row: its filter byte (0), then the indices packed high bits first.
  const rowBytes = Math.ceil((width * bits) / 8);
  const raw = new Uint8Array((rowBytes + 1) * height);
  for (let y = 0, at = 0; y < height; ++y) {
    at += 1;
    const row = indices.subarray(y * width, (y + 1) * width);
    if (bits === 8) {
      raw.set(row, at);
    } else {
      const perByte = 8 / bits;
      for (let x = 0; x < width; ++x) raw[at + Math.floor(x / perByte)] |= row[x] << (8 - bits * (1 + (x % perByte)));
    }
    at += rowBytes;
  }

  const parts = [Uint8Array.from(kSignature), chunk("IHDR", header), chunk("PLTE", plte)];
  if (trns.length > 0) parts.push(chunk("tRNS", trns));
  parts.push(chunk("IDAT", zlibSync(raw, { level })), chunk("IEND", new Uint8Array(0)));
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}
