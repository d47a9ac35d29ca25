// The page's work, off the page's thread so that it stays responsive: the
// pictures decoded (the browser's own decoders, createImageBitmap and an
// OffscreenCanvas) and kept here, each reduction by the duviza package, the
// result's pixels for the viewer and its PNG for the sizes and downloads.
//
// Messages in: {type: "open", id, file}, {type: "reduce", job, id, colors,
// dither, strength}, {type: "close", id}.  Out: "opened" (the picture's size
// and a bitmap of it for the viewer), "progress", "reduced", "failed".

import { encodePng, quantize, version } from "duviza";

const pictures = new Map(); // id -> ImageData

// The largest canvas a browser makes differs; what it refuses is said
// plainly rather than as a bare exception.
async function decode(file) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
  } catch (error) {
    throw new Error(`this browser cannot decode ${file.name} (${error.message || error.name})`);
  }
  const { width, height } = bitmap;
  let pixels;
  try {
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext("2d", { willReadFrequently: true });
    if (context === null) throw new Error("no 2D canvas");
    context.drawImage(bitmap, 0, 0);
    pixels = context.getImageData(0, 0, width, height);
  } catch (error) {
    bitmap.close();
    throw new Error(`${width} × ${height} pixels is more than this browser lets a page hold (${error.message || error.name})`);
  }
  return { bitmap, pixels, note: await framesNote(file) };
}

// An animation is decoded to its first frame only; say so rather than drop
// the others without a word.  ImageDecoder counts the frames where the
// browser has it.
async function framesNote(file) {
  if (typeof ImageDecoder === "undefined") return "";
  try {
    if (!(await ImageDecoder.isTypeSupported(file.type))) return "";
    const decoder = new ImageDecoder({ data: await file.arrayBuffer(), type: file.type });
    await decoder.tracks.ready;
    const frames = decoder.tracks.selectedTrack?.frameCount ?? 1;
    decoder.close();
    return frames > 1 ? `${file.name} is an animation of ${frames} frames: only its first frame is reduced` : "";
  } catch {
    return "";
  }
}

async function reduce(message) {
  const picture = pictures.get(message.id);
  if (picture === undefined) return;
  const started = performance.now();
  let last = -1;
  const result = quantize(picture, {
    colors: message.colors,
    dither: message.dither,
    ...(message.dither === "fs" ? { strength: message.strength } : {}),
    onProgress: (percent) => {
      if (percent !== last) postMessage({ type: "progress", job: message.job, percent });
      last = percent;
    },
  });
  const reduced = performance.now();
  // The result's own pixels for the viewer, red, green, blue, alpha.
  const rgba = new Uint8ClampedArray(4 * result.indices.length);
  const colours = new Uint32Array(result.colors);
  const palette = new DataView(result.palette.buffer, result.palette.byteOffset);
  for (let i = 0; i < result.colors; ++i) colours[i] = palette.getUint32(4 * i, true);
  const out = new Uint32Array(rgba.buffer);
  const indices = result.indices;
  for (let i = 0; i < indices.length; ++i) out[i] = colours[indices[i]];
  const png = encodePng(result, { level: 9 });
  // A bitmap the page draws at once: putImageData of a large picture on
  // the page's thread would hold it up for a noticeable time.
  const bitmap = await createImageBitmap(new ImageData(rgba, result.width, result.height), { premultiplyAlpha: "none" });
  postMessage({
    type: "reduced", job: message.job, id: message.id, width: result.width, height: result.height,
    bitmap, palette: result.palette, png, reduceMs: reduced - started, totalMs: performance.now() - started,
  }, [bitmap, png.buffer]);
}

onmessage = async (event) => {
  const message = event.data;
  try {
    if (message.type === "open") {
      const { bitmap, pixels, note } = await decode(message.file);
      pictures.set(message.id, pixels);
      postMessage({ type: "opened", id: message.id, width: pixels.width, height: pixels.height, bitmap, note }, [bitmap]);
    } else if (message.type === "reduce") {
      await reduce(message);
    } else if (message.type === "close") {
      pictures.delete(message.id);
    }
  } catch (error) {
    const tooBig = error && (error.status === 0x20 || error instanceof RangeError);
    const text = tooBig
      ? `not enough memory for this picture in this browser (${error.message})`
      : String(error && error.message ? error.message : error);
    postMessage({ type: "failed", job: message.job, id: message.id, message: text });
  }
};

postMessage({ type: "ready", version });
