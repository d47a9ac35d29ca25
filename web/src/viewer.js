// The split view: the original and the result drawn one over the other at
// the same size, the result clipped to the right of the divider, so that
// both halves line up pixel for pixel as the divider moves.  Zoom scales
// both canvases by whole steps with pixelated rendering, so that at 100 %
// and beyond every pixel is a sharp square; "fit" scales to the viewer,
// by whole factors when the picture is small, smoothly when it must shrink.

export class SplitViewer {
  constructor({ viewer, stage, original, result, divider, split, zoom }) {
    Object.assign(this, { viewer, stage, original, result, divider, split, zoom });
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

  // A new original (an ImageBitmap); the result is cleared until it comes.
  showOriginal(bitmap) {
    this.width = bitmap.width;
    this.height = bitmap.height;
    this.stage.hidden = false;
    for (const canvas of [this.original, this.result]) {
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
    }
    this.original.getContext("2d").drawImage(bitmap, 0, 0);
    this.result.getContext("2d").clearRect(0, 0, this.width, this.height);
    this.layout();
  }

  // Nothing shown: a picture that could not be decoded.
  clear() {
    this.width = this.height = 0;
    this.stage.hidden = true;
  }

  // The result, an ImageBitmap of the original's size.
  showResult(bitmap) {
    if (bitmap.width !== this.width || bitmap.height !== this.height) return;
    const context = this.result.getContext("2d");
    context.clearRect(0, 0, this.width, this.height);
    context.drawImage(bitmap, 0, 0);
  }

  scale() {
    if (this.zoom.value !== "fit") return Number(this.zoom.value);
    const room = Math.min((this.viewer.clientWidth - 24) / this.width, (this.viewer.clientHeight - 24) / this.height);
    return room >= 1 ? Math.floor(room) : room;
  }

  layout() {
    if (this.width === 0) return;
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
