#!/usr/bin/env python3
"""Reduces every picture of a folder that Pillow opens (PNG, JPEG, BMP, GIF,
TIFF, WebP, ...) to at most N colours on a Dask cluster, one picture a task,
writing the BMP files `duviza reduce IN... -o OUT --colors N --format bmp`
writes: NAME.bmp for NAME.EXT, the same bytes for an opaque picture.  A
picture with alpha is flattened on white first, and said, as the tool does
for a BMP.

    python3 examples/dask_reduce_folder.py IN_DIR OUT_DIR --colors 64 [--workers 2]
    python3 examples/dask_reduce_folder.py IN_DIR OUT_DIR --scheduler tcp://host:8786

Without --scheduler it starts a local cluster of worker processes on this
machine, listening on the loopback interface only.  Each worker process
takes one task at a time and each request one thread (threads=1): the
processes already share the processors out, and a thread per processor in
each would only crowd them.  The cluster's scratch files go to a
temporary folder.
"""

import argparse
import os
import sys
import tempfile


def reduce_one(source, target, colors):
    """One task: runs on a worker.  Reads the picture, reduces it, writes the
    BMP as the tool does (its resolution carried over)."""
    from PIL import Image

    import duviza
    import numpy

    flattened = False
    with Image.open(source) as image:
        dpi = image.info.get("dpi", (0, 0))
        if image.mode in ("RGBA", "LA", "PA") or "transparency" in image.info:
            rgba = image.convert("RGBA")
            white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
            picture = numpy.asarray(Image.alpha_composite(white, rgba).convert("RGB"))
            flattened = True
        else:
            picture = numpy.asarray(image.convert("RGB"))
    indices, palette = duviza.quantize_array(picture, colors=colors, threads=1)
    # Pillow reads a BMP's pixels per metre as dots per inch.
    per_metre = tuple(int(round(d * 39.3701)) for d in dpi)
    data = duviza.bmp_bytes(indices, palette, pixels_per_metre=per_metre)
    partial = target + ".part"
    with open(partial, "wb") as f:
        f.write(data)
    os.replace(partial, target)  # never a half-written output
    return target, len(palette), flattened


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source_dir")
    parser.add_argument("target_dir")
    parser.add_argument("--colors", type=int, default=256)
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--scheduler", help="the address of a running Dask scheduler")
    parser.add_argument("--timeout", type=float, default=600, help="seconds for the whole folder")
    args = parser.parse_args()

    from dask.distributed import Client, LocalCluster, wait

    from PIL import Image

    # The extensions of every format this Pillow reads.
    readable = {ext for ext, name in Image.registered_extensions().items() if name in Image.OPEN}
    names = sorted(n for n in os.listdir(args.source_dir)
                   if os.path.splitext(n)[1].lower() in readable
                   and os.path.isfile(os.path.join(args.source_dir, n)))
    if not names:
        sys.exit("%s: no pictures Pillow reads" % args.source_dir)
    sources = [os.path.join(args.source_dir, n) for n in names]
    targets = [os.path.join(args.target_dir, os.path.splitext(n)[0] + ".bmp") for n in names]
    if len(set(targets)) != len(targets):
        sys.exit("two pictures of the folder would be written to the same NAME.bmp")
    if set(map(os.path.realpath, targets)) & set(map(os.path.realpath, sources)):
        sys.exit("the output folder would replace the pictures it reads")
    os.makedirs(args.target_dir, exist_ok=True)

    with tempfile.TemporaryDirectory(prefix="duviza-dask-") as scratch:
        if args.scheduler:
            cluster = None
            client = Client(args.scheduler, timeout=args.timeout)
        else:
            cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                   host="127.0.0.1", dashboard_address=None, local_directory=scratch,
                                   silence_logs=40)
            client = Client(cluster)
        try:
            futures = client.map(reduce_one, sources, targets, [args.colors] * len(sources), pure=False)
            # The whole folder within the time given; a task's failure is
            # raised here, with the worker's traceback.
            wait(futures, timeout=args.timeout)
            for target, count, flattened in client.gather(futures):
                note = " (transparency flattened on white: a BMP holds no alpha)" if flattened else ""
                print("%s: %d colours%s" % (target, count, note))
        finally:
            client.close()
            if cluster is not None:
                cluster.close()


if __name__ == "__main__":
    main()
