#!/usr/bin/python3
"""Draws a diagram with text, as a screenshot of a document would show it.

    bench/make_diagram.py OUT.bmp

The picture the file-size goal of bench/dither_quality.py is measured on:
white paper, a title bar with a soft vertical gradient, boxes in a few flat
colours joined by arrows, anti-aliased text in two sizes (DejaVu Sans from
fonts-dejavu-core), and a small shaded ball.  The same bytes on every run:
everything is drawn from fixed coordinates, nothing random.
"""
import sys

from PIL import Image, ImageDraw, ImageFont

W, H = 800, 560
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_diagram.py OUT.bmp")
    img = Image.new("RGB", (W, H), (255, 255, 255))
    d = ImageDraw.Draw(img)
    # Title bar: a gradient from a deep to a lighter blue.
    for y in range(56):
        t = y / 55
        d.line([(0, y), (W, y)], fill=(int(32 + 40 * t), int(70 + 50 * t), int(140 + 60 * t)))
    title = ImageFont.truetype(BOLD, 26)
    body = ImageFont.truetype(FONT, 15)
    small = ImageFont.truetype(FONT, 12)
    d.text((20, 12), "duviza: from a photograph to N colours", font=title, fill=(255, 255, 255))
    boxes = [(40, 110, "read the picture", (230, 240, 255)),
             (300, 110, "choose N colours", (255, 240, 220)),
             (560, 110, "map each pixel", (225, 245, 225)),
             (300, 300, "write PNG / BMP / GIF", (245, 230, 245))]
    for x, y, label, colour in boxes:
        d.rounded_rectangle([x, y, x + 200, y + 90], radius=12, fill=colour,
                            outline=(90, 90, 110), width=2)
        d.text((x + 16, y + 16), label, font=body, fill=(20, 20, 40))
        d.text((x + 16, y + 48), "step %d of 4" % (boxes.index((x, y, label, colour)) + 1),
               font=small, fill=(90, 90, 100))
    for x0, y0, x1, y1 in [(240, 155, 300, 155), (500, 155, 560, 155), (660, 200, 500, 320)]:
        d.line([(x0, y0), (x1, y1)], fill=(60, 60, 60), width=3)
        d.ellipse([x1 - 5, y1 - 5, x1 + 5, y1 + 5], fill=(60, 60, 60))
    # A shaded ball: a smooth area that a palette must dither or band.
    cx, cy, r = 130, 420, 70
    for i in range(r, 0, -1):
        t = i / r
        d.ellipse([cx - i + (r - i) // 3, cy - i + (r - i) // 3, cx + i - (r - i) // 3,
                   cy + i - (r - i) // 3], fill=(int(200 * t + 40), int(90 * t + 40), 60))
    lines = ["Error diffusion keeps the average colour of an area,",
             "but every speck it adds costs bytes in a compressed file:",
             "flat areas and text should stay clean."]
    for i, line in enumerate(lines):
        d.text((300, 420 + 22 * i), line, font=body, fill=(30, 30, 30))
    d.text((20, H - 22), "Figure 1.  The tool's pipeline.", font=small, fill=(100, 100, 100))
    img.save(sys.argv[1], "BMP")


if __name__ == "__main__":
    main()
