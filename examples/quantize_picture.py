#!/usr/bin/env python3
"""Reduces a picture to at most N colours with the duviza package, as
`duviza reduce IN OUT --colors N` does, and saves it (the format from OUT's
extension, through Pillow).

    python3 examples/quantize_picture.py photo.jpg photo-64.png 64
"""

import sys

from PIL import Image

import duviza


def main(argv):
    if len(argv) != 4:
        sys.exit("usage: quantize_picture.py IN OUT COLORS")
    source, target, colors = argv[1], argv[2], int(argv[3])
    with Image.open(source) as image:
        # The image as it is: its info (resolution, colour profile, ...)
        # is kept, and an alpha channel too, as the tool keeps them.
        reduced = duviza.quantize(image, colors=colors,
                                  progress=lambda percent: print("\r%3d%%" % percent, end="", file=sys.stderr))
    print(file=sys.stderr)
    reduced.save(target)
    print("%s: %d colours" % (target, len(reduced.getpalette()) // 3))


if __name__ == "__main__":
    main(sys.argv)
