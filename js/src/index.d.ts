// Types of the duviza package (index.js says what each call does).

/** Pixels, rows top first: 4 bytes a pixel (red, green, blue, alpha), as an ImageData holds them, or 3 (red, green, blue). */
export interface Picture {
  readonly data: Uint8Array | Uint8ClampedArray;
  readonly width: number;
  readonly height: number;
}

/** --dither's values: "fs" the limited, selective diffusion, "fs-plain" plain Floyd-Steinberg, "none" nearest colours. */
export type Dither = "fs" | "fs-plain" | "none";

export interface MappingOptions {
  /** Diffusion: "fs" for quantize() by default, "none" for remap(). */
  dither?: Dither;
  /** The strength of dither "fs", 0 to 100 (default 100, the tool's). */
  strength?: number;
  /** Called with the percentage done, 0 to 100; answering true cancels (Cancelled is thrown). */
  onProgress?: (percent: number) => boolean | void;
}

/** --palette-choice's values: "perceptual" the palette chosen for the eye, "mse" the least squared error. */
export type PaletteChoice = "perceptual" | "mse";

export interface QuantizeOptions extends MappingOptions {
  /** At most this many colours, 1 to 256 (default 256). */
  colors?: number;
  /** How the palette is chosen: "perceptual" (the default) or "mse". */
  paletteChoice?: PaletteChoice;
}

export interface RemapOptions extends MappingOptions {
  /** 256 or more (the default) maps at full precision, less at 7 bits a channel. */
  precision?: number;
}

/** A reduction: one palette index a pixel, rows top first, and the palette. */
export interface Result {
  readonly width: number;
  readonly height: number;
  /** width × height indices into the palette. */
  readonly indices: Uint8Array;
  /** colors × 4 bytes: red, green, blue, alpha (255 where the picture has no alpha). */
  readonly palette: Uint8Array;
  readonly colors: number;
}

/** A palette: a Result, a flat red, green, blue, alpha array, or entries [r, g, b] or [r, g, b, a]. */
export type Palette = Result | Uint8Array | Uint8ClampedArray | number[] | number[][];

export interface PngOptions {
  /** zlib level, 0 (fastest) to 9 (smallest); default 2, the tool's. */
  level?: number;
  /** Bits a pixel, 1, 4 or 8; default the fewest that hold the palette. */
  bits?: 1 | 4 | 8;
}

/** The library's version, "MAJOR.MINOR.PATCH". */
export const version: string;
export const DITHERS: readonly Dither[];
export const PALETTE_CHOICES: readonly PaletteChoice[];

/** A palette chosen for the picture, then the picture mapped to it: `duviza reduce --colors N`. */
export function quantize(picture: Picture, options?: QuantizeOptions): Result;
/** The picture mapped to the caller's palette: `duviza reduce --palette FILE`. */
export function remap(picture: Picture, palette: Palette, options?: RemapOptions): Result;
/** The indexed PNG (PLTE, and tRNS where a colour is not opaque) of a result. */
export function encodePng(result: Result, options?: PngOptions): Uint8Array;
/** The library's text for a status code. */
export function statusText(status: number): string;

/** A status of the library other than success; the message is "error XXXX: " and its text. */
export class DuvizaError extends Error {
  constructor(status: number);
  readonly status: number;
}
/** The request was cancelled by onProgress (status 1). */
export class Cancelled extends DuvizaError {}
