#!/usr/bin/python3
"""Draws the RGBA sample pictures (icons and web graphics with alpha) into
samples/: soft edges, drop shadows, translucent glass, glows.

    /usr/bin/python3 scripts/make-alpha-samples.py [OUT_DIR]

Everything is computed with numpy in float64 from closed forms (coverage
by 4 x 4 supersampling, shadows by repeated box blurs), then rounded once,
so the same files come out on every run.  Needs python3-numpy and
python3-pil (Debian).
"""
import os
import sys

import numpy as np
from PIL import Image

SUPER = 4


def grid(w, h):
    """Pixel-centre sample coordinates at SUPER x SUPER per pixel."""
    ys, xs = np.mgrid[0:h * SUPER, 0:w * SUPER].astype(np.float64)
    return (xs + 0.5) / SUPER, (ys + 0.5) / SUPER


def down(a, w, h):
    """Averages SUPER x SUPER samples into pixels."""
    return a.reshape(h, SUPER, w, SUPER).mean(axis=(1, 3))


def blur(a, radius, passes=3):
    """A box blur repeated: close to a Gaussian, exact in float."""
    for _ in range(passes):
        for axis in (0, 1):
            pad = [(0, 0), (0, 0)]
            pad[axis] = (radius, radius)
            p = np.pad(a, pad)
            c = np.cumsum(p, axis=axis)
            c = np.insert(c, 0, 0, axis=axis)
            n = a.shape[axis]
            hi = np.take(c, np.arange(2 * radius + 1, 2 * radius + 1 + n), axis=axis)
            lo = np.take(c, np.arange(0, n), axis=axis)
            a = (hi - lo) / (2 * radius + 1)
    return a


def over(dst, colour, alpha):
    """Source-over compositing of straight `colour` (h, w, 3) at `alpha` (h, w)
    onto the premultiplied canvas dst (h, w, 4)."""
    a = alpha[..., None]
    dst[..., :3] = colour * a + dst[..., :3] * (1 - a)
    dst[..., 3:] = a + dst[..., 3:] * (1 - a)


def finish(canvas, path):
    a = canvas[..., 3]
    rgb = np.where(a[..., None] > 0, canvas[..., :3] / np.maximum(a[..., None], 1e-12), 0)
    out = np.dstack([rgb, a])
    out = np.clip(np.rint(out * 255), 0, 255).astype(np.uint8)
    Image.fromarray(out, "RGBA").save(path, optimize=True)


def rounded_rect(xs, ys, x0, y0, x1, y1, r):
    cx = np.clip(xs, x0 + r, x1 - r)
    cy = np.clip(ys, y0 + r, y1 - r)
    return ((xs - cx) ** 2 + (ys - cy) ** 2 <= r * r) & (xs >= x0) & (xs <= x1) & (ys >= y0) & (ys <= y1)


def icon_disc(path, size=128):
    """A shaded ball with a highlight and a soft drop shadow."""
    w = h = size
    canvas = np.zeros((h, w, 4))
    xs, ys = grid(w, h)
    c, r = size * 0.46, size * 0.36
    shadow = down(((xs - c - size * 0.06) ** 2 + (ys - c - size * 0.08) ** 2 <= r * r).astype(float), w, h)
    shadow = blur(shadow, max(2, size // 32)) * 0.55
    over(canvas, np.zeros((h, w, 3)), shadow)
    disc = down(((xs - c) ** 2 + (ys - c) ** 2 <= r * r).astype(float), w, h)
    px, py = np.meshgrid(np.arange(w) + 0.5, np.arange(h) + 0.5)
    d = np.sqrt((px - c + r * 0.35) ** 2 + (py - c + r * 0.35) ** 2) / (1.6 * r)
    t = np.clip(d, 0, 1)[..., None]
    colour = (1 - t) * np.array([0.55, 0.85, 1.0]) + t * np.array([0.05, 0.25, 0.7])
    over(canvas, colour, disc)
    hl = np.clip(1 - np.sqrt((px - c + r * 0.4) ** 2 + (py - c + r * 0.45) ** 2) / (r * 0.45), 0, 1)
    over(canvas, np.ones((h, w, 3)), hl ** 2 * 0.8 * disc)
    finish(canvas, path)


def glass_panel(path, w=200, h=120):
    """A rounded glass panel, mostly translucent, with a sheen, a rim and a
    shadow."""
    canvas = np.zeros((h, w, 4))
    xs, ys = grid(w, h)
    shadow = down(rounded_rect(xs, ys, 14, 16, w - 6, h - 4, 16).astype(float), w, h)
    over(canvas, np.zeros((h, w, 3)), blur(shadow, 4) * 0.45)
    panel = down(rounded_rect(xs, ys, 8, 8, w - 12, h - 12, 16).astype(float), w, h)
    px, py = np.meshgrid(np.arange(w) + 0.5, np.arange(h) + 0.5)
    t = (py / h)[..., None]
    colour = (1 - t) * np.array([0.75, 0.9, 1.0]) + t * np.array([0.35, 0.55, 0.8])
    over(canvas, colour, panel * (0.35 + 0.2 * (px / w)))
    sheen = np.clip(1 - np.abs(py - 0.3 * h - 0.25 * (px - w / 2)) / 10, 0, 1)
    over(canvas, np.ones((h, w, 3)), sheen * panel * 0.5)
    inner = down(rounded_rect(xs, ys, 10, 10, w - 14, h - 14, 14).astype(float), w, h)
    rim = np.clip(panel - inner, 0, 1)
    over(canvas, np.ones((h, w, 3)) * 0.95, rim * 0.9)
    finish(canvas, path)


def badge(path, size=96):
    """A five-pointed star with an outline, a glow and a stripe pattern."""
    w = h = size
    canvas = np.zeros((h, w, 4))
    xs, ys = grid(w, h)
    c = size / 2
    ang = np.arctan2(ys - c, xs - c)
    rad = np.sqrt((xs - c) ** 2 + (ys - c) ** 2)
    k = np.cos(5 * (ang + np.pi / 2)) * 0.5 + 0.5
    edge = size * (0.22 + 0.2 * k)
    star = down((rad <= edge).astype(float), w, h)
    over(canvas, np.tile([1.0, 0.8, 0.1], (h, w, 1)), blur(star, 3) * 0.7)
    outline = down((rad <= edge + 2.5).astype(float), w, h)
    over(canvas, np.tile([0.45, 0.2, 0.0], (h, w, 1)), outline)
    px, py = np.meshgrid(np.arange(w) + 0.5, np.arange(h) + 0.5)
    stripes = (np.sin((px + py) * 0.5) * 0.5 + 0.5)[..., None]
    colour = stripes * np.array([1.0, 0.75, 0.1]) + (1 - stripes) * np.array([0.95, 0.5, 0.05])
    over(canvas, colour, star)
    finish(canvas, path)


def logo(path, size=160):
    """Three overlapping translucent circles with a soft glow."""
    w = h = size
    canvas = np.zeros((h, w, 4))
    xs, ys = grid(w, h)
    r = size * 0.26
    centres = [(0.38, 0.4, [0.9, 0.1, 0.2]), (0.62, 0.4, [0.1, 0.7, 0.2]),
               (0.5, 0.62, [0.1, 0.3, 0.95])]
    glow = np.zeros((h, w))
    for cx, cy, _ in centres:
        glow = np.maximum(glow, down((((xs - cx * size) ** 2 + (ys - cy * size) ** 2) <= (r + 4) ** 2)
                                     .astype(float), w, h))
    over(canvas, np.ones((h, w, 3)), blur(glow, 5) * 0.6)
    for cx, cy, col in centres:
        m = down((((xs - cx * size) ** 2 + (ys - cy * size) ** 2) <= r * r).astype(float), w, h)
        over(canvas, np.tile(col, (h, w, 1)), m * 0.6)
    finish(canvas, path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "samples")
    icon_disc(os.path.join(out, "alpha_ball_128.png"))
    glass_panel(os.path.join(out, "alpha_glass_200x120.png"))
    badge(os.path.join(out, "alpha_star_96.png"))
    logo(os.path.join(out, "alpha_circles_160.png"))


if __name__ == "__main__":
    main()
