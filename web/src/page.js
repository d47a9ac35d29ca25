// The page: pictures dropped or picked, each decoded and reduced in the
// worker (worker.js), shown in the split viewer with its palette and sizes;
// the controls reduce the current picture again as they move, one request
// at a time, the latest settings winning.  Nothing leaves the machine: the
// downloads are blobs made here.

import { SplitViewer } from "./viewer.js";
import { zipSync } from "fflate";

const $ = (id) => document.getElementById(id);
const controls = { colors: $("colors"), dither: $("dither"), strength: $("strength") };
const viewer = new SplitViewer({
  viewer: $("viewer"), stage: $("stage"), divider: $("divider"), split: $("split"), zoom: $("zoom"),
});

// The worker's source comes inside this script (web/build.mjs), so that the
// page needs no second fetch and opens from the file system too.
/* global WORKER_SOURCE */
const worker = new Worker(URL.createObjectURL(new Blob([WORKER_SOURCE], { type: "text/javascript" })));
const pictures = []; // {id, name, size, width, height, pair, result, key, failed}
let current = null;
let inFlight = null; // the job the worker is on: {job, id, key}
let nextJob = 1;
let waiters = []; // resolved whenever a job ends

function settings() {
  return { colors: Number(controls.colors.value), dither: controls.dither.value, strength: Number(controls.strength.value) };
}
const keyOf = (s) => `${s.colors}|${s.dither}|${s.dither === "fs" ? s.strength : ""}`;

function formatBytes(n) {
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1024 / 1024).toFixed(2)} MB`;
}

function say(text, bad = false) {
  $("message").textContent = text;
  $("message").classList.toggle("bad", bad);
}

function showProgress(percent) {
  const box = $("progress");
  if (percent === null) {
    box.hidden = true;
    return;
  }
  box.hidden = false;
  box.querySelector(".bar").style.width = `${percent}%`;
  box.querySelector(".label").textContent = `Reducing… ${percent} %`;
}

// The worker takes one reduction at a time: the current picture first,
// then, while a zip is wanted, the others whose result is out of date.
function schedule() {
  if (inFlight !== null) return;
  const key = keyOf(settings());
  const stale = (p) => p.pair && !p.failed && p.key !== key;
  const target = current && stale(current) ? current : waiters.length > 0 ? pictures.find(stale) : undefined;
  if (target === undefined) {
    const done = waiters;
    waiters = [];
    for (const resolve of done) resolve();
    return;
  }
  inFlight = { job: nextJob++, id: target.id, key };
  if (target === current) showProgress(0);
  worker.postMessage({ type: "reduce", job: inFlight.job, id: target.id, ...settings() });
}

function renderCurrent() {
  for (const button of $("pictures").children) button.classList.toggle("current", Number(button.dataset.id) === current?.id);
  if (current === null) return;
  $("workspace").hidden = false;
  $("dimensions").textContent = current.width ? `${current.width} × ${current.height}` : "–";
  $("original-size").textContent = formatBytes(current.size);
  const result = current.result;
  $("result-size").textContent = result ? formatBytes(result.png.length) : "–";
  $("ratio").textContent = result ? `${((100 * result.png.length) / current.size).toFixed(1)} %, ${(current.size / result.png.length).toFixed(2)}× smaller` : "–";
  $("colors-used").textContent = result ? String(result.palette.length / 4) : "–";
  $("timing").textContent = result ? `${Math.round(result.reduceMs)} ms (${Math.round(result.totalMs)} ms with PNG)` : "–";
  $("download").disabled = !result;
  $("download-all").disabled = !pictures.some((p) => p.pair && !p.failed);
  const swatches = $("swatches");
  swatches.replaceChildren();
  if (result) {
    const p = result.palette;
    for (let i = 0; i < p.length; i += 4) {
      const swatch = document.createElement("span");
      const fill = document.createElement("i");
      fill.style.background = `rgba(${p[i]}, ${p[i + 1]}, ${p[i + 2]}, ${(p[i + 3] / 255).toFixed(3)})`;
      swatch.title = `#${[p[i], p[i + 1], p[i + 2], p[i + 3]].map((v) => v.toString(16).padStart(2, "0")).join("")}`;
      swatch.append(fill);
      swatches.append(swatch);
    }
  }
}

function select(picture) {
  current = picture;
  if (picture.pair) viewer.show(picture.pair);
  else viewer.clear();
  if (picture.failed) say(picture.failed, true);
  else say(picture.note ?? "");
  renderCurrent();
  schedule();
}

function addFiles(files) {
  let first = null;
  for (const file of files) {
    if (!file.type.startsWith("image/") && !/\.(png|jpe?g|gif|webp|bmp|avif)$/i.test(file.name)) continue;
    const picture = { id: pictures.length + 1, name: file.name, size: file.size, pair: null, result: null, key: null, failed: null };
    pictures.push(picture);
    const button = document.createElement("button");
    button.type = "button";
    button.dataset.id = String(picture.id);
    button.textContent = file.name;
    button.title = `${file.name}, ${formatBytes(file.size)}`;
    button.addEventListener("click", () => select(picture));
    $("pictures").append(button);
    worker.postMessage({ type: "open", id: picture.id, file });
    first ??= picture;
  }
  if (first !== null) {
    say(`Decoding ${first.name}…`);
    select(first);
  }
}

worker.onmessage = (event) => {
  const m = event.data;
  const picture = pictures.find((p) => p.id === m.id);
  if (m.type === "ready") {
    $("version").textContent = m.version;
    return;
  } else if (m.type === "opened") {
    Object.assign(picture, { width: m.width, height: m.height, pair: viewer.makePair(m.bitmap), note: m.note });
    if (picture === current) select(picture);
  } else if (m.type === "progress") {
    if (inFlight?.job === m.job && inFlight.id === current?.id) {
      showProgress(m.percent);
      document.body.dataset.progressShown = String(Number(document.body.dataset.progressShown ?? 0) + 1);
    }
  } else if (m.type === "reduced") {
    viewer.setResult(picture.pair, m.bitmap);
    picture.result = { png: m.png, palette: m.palette, reduceMs: m.reduceMs, totalMs: m.totalMs };
    picture.key = inFlight.key;
    inFlight = null;
    showProgress(null);
    if (picture === current) {
      say(picture.note ?? "");
      renderCurrent();
    }
    // For scripts that drive the page: how many reductions have ended, and
    // the last one's time in the worker.
    document.body.dataset.reduceMs = String(m.reduceMs);
    document.body.dataset.reduced = String(Number(document.body.dataset.reduced ?? 0) + 1);
    schedule();
  } else if (m.type === "failed") {
    if (picture) {
      picture.failed = `${picture.name}: ${m.message}`;
      $("pictures").querySelector(`[data-id="${picture.id}"]`)?.classList.add("failed");
    }
    if (inFlight?.job === m.job) inFlight = null;
    document.body.dataset.failed = m.message;
    showProgress(null);
    if (picture === current) say(picture.failed, true);
    schedule();
  }
};
worker.onerror = (event) => say(`The worker stopped: ${event.message}`, true);

function pngName(name) {
  return `${name.replace(/\.[^.]+$/, "")}-${settings().colors}.png`;
}

function save(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

$("download").addEventListener("click", () => {
  if (current?.result) save(current.result.png, pngName(current.name), "image/png");
});

$("download-all").addEventListener("click", async () => {
  say("Reducing every picture for the zip…");
  await new Promise((resolve) => {
    waiters.push(resolve);
    schedule();
  });
  const files = {};
  for (const p of pictures) {
    if (!p.result || p.failed) continue;
    let name = pngName(p.name);
    for (let n = 2; name in files; ++n) name = pngName(`${p.name.replace(/\.[^.]+$/, "")}-${n}.x`);
    files[name] = [p.result.png, { level: 0 }]; // PNG is compressed already
  }
  save(zipSync(files), "duviza-results.zip", "application/zip");
  say(`${Object.keys(files).length} pictures in duviza-results.zip`);
});

for (const control of Object.values(controls)) {
  control.addEventListener(control.tagName === "SELECT" ? "change" : "input", () => {
    $("colors-value").textContent = controls.colors.value;
    $("strength-value").textContent = controls.strength.value;
    const fs = controls.dither.value === "fs";
    controls.strength.disabled = !fs;
    $("strength-control").classList.toggle("disabled", !fs);
    schedule();
  });
}

const drop = $("drop");
for (const target of [drop, document.body]) {
  target.addEventListener("dragover", (event) => {
    event.preventDefault();
    drop.classList.add("over");
  });
  target.addEventListener("dragleave", () => drop.classList.remove("over"));
  target.addEventListener("drop", (event) => {
    event.preventDefault();
    event.stopPropagation();
    drop.classList.remove("over");
    addFiles(event.dataTransfer.files);
  });
}
$("files").addEventListener("change", (event) => {
  addFiles(event.target.files);
  event.target.value = "";
});
