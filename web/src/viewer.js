// The split view: the original and the result drawn one over the other at
// the same size, the result clipped to the right of the divider, so that
// both halves line up pixel for pixel as the divider moves.  Zoom scales
// both canvases by whole steps with pixelated rendering, so that at 100 %
// and beyond every pixel is a sharp square; "fit" scales to the viewer,
// by whole factors when the picture is small, smoothly when it must shrink.

export class SplitViewer {
  constructor({ viewer, stage, divider, split, zoom }) {
    Object.assign(this, { viewer, stage, divider, split, zoom });
    this.original = this.result = null;
    this.width = 0;
    this.height = 0;
    this.fraction = Number(split.value) / 100;
    split.addEventListener("input", () => this.setSplit(Number(split.value) / 100));
    zoom.addEventListener("change", () => this.layout());
    window.addEventListener("resize", () => this.layout());
    let dragging = false;
    const follow = (event) => {
      const box = stage.getBoundingClientRect();
      this.setSplit(Math.min(1, Math.max(0, (event.clientX - box.left) / box.width)));
      split.value = String(Math.round(this.fraction * 100));
    };
    stage.addEventListener("pointerdown", (event) => {
      dragging = true;
      stage.setPointerCapture(event.pointerId);
      follow(event);
    });
    stage.addEventListener("pointermove", (event) => dragging && follow(event));
    stage.addEventListener("pointerup", () => (dragging = false));
  }

  // A picture's pair of canvases, the original drawn from `bitmap` (an
  // ImageBitmap, taken over), the result empty until setResult.  Each
  // picture keeps its own pair, drawn by handing the canvas the worker's
  // bitmap ("bitmaprenderer"), which copies nothing: drawing a large
  // picture into a 2D canvas held the page's thread for a noticeable time.
  makePair(bitmap) {
    const pair = { original: document.createElement("canvas"), result: document.createElement("canvas") };
    for (const canvas of [pair.original, pair.result]) {
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
    }
    pair.result.className = "result";
    pair.original.getContext("bitmaprenderer").transferFromImageBitmap(bitmap);
    return pair;
  }

  // The result of `pair`, an ImageBitmap of the original's size, taken over.
  setResult(pair, bitmap) {
    if (bitmap.width !== pair.original.width || bitmap.height !== pair.original.height) return;
    pair.result.getContext("bitmaprenderer").transferFromImageBitmap(bitmap);
  }

  // Shows `pair` in the split view; the current pair's canvases are the
  // ones named #original and #result.
  show(pair) {
    for (const old of this.stage.querySelectorAll("canvas")) {
      old.removeAttribute("id");
      old.remove();
    }
    pair.original.id = "original";
    pair.result.id = "result";
    this.original = pair.original;
    this.result = pair.result;
    this.stage.prepend(pair.original, pair.result);
    this.width = pair.original.width;
    this.height = pair.original.height;
    this.stage.hidden = false;
    this.layout();
  }

  // Nothing shown: a picture that could not be decoded.
  clear() {
    this.width = this.height = 0;
    this.stage.hidden = true;
  }

  scale() {
    if (this.zoom.value !== "fit") return Number(this.zoom.value);
    const room = Math.min((this.viewer.clientWidth - 24) / this.width, (this.viewer.clientHeight - 24) / this.height);
    return room >= 1 ? Math.floor(room) : room;
  }

  layout() {
    if (this.width === 0 || this.original === null) return;
    const scale = this.scale();
    this.stage.classList.toggle("smooth", scale < 1);
    this.stage.classList.toggle("narrow", this.width * scale < 200);
    for (const canvas of [this.original, this.result]) {
      canvas.style.width = `${Math.round(this.width * scale)}px`;
      canvas.style.height = `${Math.round(this.height * scale)}px`;
    }
    this.setSplit(this.fraction);
  }

  setSplit(fraction) {
    this.fraction = fraction;
    const percent = `${(fraction * 100).toFixed(3)}%`;
    this.result.style.clipPath = `inset(0 0 0 ${percent})`;
    this.divider.style.left = percent;
  }
}
