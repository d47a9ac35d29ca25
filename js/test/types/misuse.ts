// Calls the types must refuse, one a line: types.test.js holds tsc to
// naming exactly these lines.
import { encodePng, quantize, remap } from "../../src/index.js";

const picture = { data: new Uint8Array(4), width: 1, height: 1 };
quantize(picture, { colors: "many" });
quantize(picture, { dither: "ordered" });
quantize(picture, { paletteChoice: "eye" });
remap(picture, "red");
encodePng(quantize(picture), { bits: 2 });
quantize({ width: 1, height: 1 });
