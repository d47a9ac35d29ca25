#!/usr/bin/env bash
# Tagged pictures: do the colours survive, and does every chunk pngquant
# keeps survive too?  All measured in this one run, printed as tables.
#
#   bench/metadata_peers.sh            (RUNS=5 by default)
#
# Pictures, all made here from samples/coffee_600x400.bmp:
#   plain.png    untagged (ImageMagick, no chunks): the case to match
#   adobe.png    its pixels converted into Adobe RGB and tagged with it
#                (ImageMagick's -profile, which converts through Little CMS;
#                the profile compatibleWithAdobeRGB1998.icc of Debian's
#                icc-profiles-free)
#   romm.png     the same into ROMM RGB (rommrgb.icc of libgs-common)
#   adobe.jpg    adobe.png's pixels as a JPEG with the profile, made by
#   romm.jpg     Little CMS's own jpgicc (liblcms2-utils) from plain.jpg
#   gamma1.png   linear samples (ImageMagick's linear RGB) with gAMA 1.0
#   cmyk.jpg     converted into CMYK by ghostscript's default_cmyk.icc
#                (libgs-common) and tagged with it
# For each, ours at 256 colours into PNG and into GIF; both the input and the
# output are then viewed colour-managed: turned into sRGB by their own
# profile or gAMA through Pillow's ImageCms (Little CMS) or, for gAMA, the
# formula, and left as they are when untagged.  PSNR over RGB of the output's
# view against the input's view; "vs plain" is that PSNR minus the plain
# picture's (the goal: within 1 dB).
#
# Chunks: a PNG with gAMA, pHYs, tEXt, zTXt, iTXt and eXIf (and one with an
# iCCP profile) through pngquant and through ours (default and --strip); the
# ancillary chunks each output carries, and those pngquant keeps that ours
# does not.
#
# Cost on a picture without metadata: the median wall-clock milliseconds and
# the peak resident megabytes of RUNS runs of `duviza reduce` of plain.png
# (and of a plain JPEG) to PNG and GIF, this build against $BASELINE
# (default /work/main/build/native/bin/duviza, the tool before this work;
# skipped when absent), and their ratio.
#
# Needs: pngquant, imagemagick, liblcms2-utils, icc-profiles-free,
# libgs-common, python3-numpy and python3-pil (Debian's /usr/bin/python3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
duviza=$root/build/native/bin/duviza
baseline=${BASELINE:-/work/main/build/native/bin/duviza}
if [ ! -x "$duviza" ]; then
  echo "build the native preset first (cmake --preset native && cmake --build --preset native)" >&2
  exit 1
fi
icc=/usr/share/color/icc
for need in "$icc/compatibleWithAdobeRGB1998.icc" "$icc/ghostscript/rommrgb.icc" "$icc/ghostscript/default_cmyk.icc" \
            "$icc/sRGB.icc"; do
  [ -f "$need" ] || { echo "missing $need (apt-get install icc-profiles-free libgs-common)" >&2; exit 1; }
done
for tool in pngquant convert jpgicc; do
  command -v $tool >/dev/null || { echo "missing $tool (apt-get install pngquant imagemagick liblcms2-utils)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

convert "$root/samples/coffee_600x400.bmp" -strip PNG24:plain.png
convert plain.png -strip -quality 95 plain.jpg
convert plain.png -profile "$icc/sRGB.icc" -profile "$icc/compatibleWithAdobeRGB1998.icc" PNG24:adobe.png
convert plain.png -profile "$icc/sRGB.icc" -profile "$icc/ghostscript/rommrgb.icc" PNG24:romm.png
jpgicc -q 95 -e -i "$icc/sRGB.icc" -o "$icc/compatibleWithAdobeRGB1998.icc" plain.jpg adobe.jpg
jpgicc -q 95 -e -i "$icc/sRGB.icc" -o "$icc/ghostscript/rommrgb.icc" plain.jpg romm.jpg
convert plain.png -strip -colorspace RGB -define png:exclude-chunks=all PNG24:linear.png  # gAMA 1.0 added below
convert plain.png -profile "$icc/sRGB.icc" -profile "$icc/ghostscript/default_cmyk.icc" -quality 95 cmyk.jpg

/usr/bin/python3 - "$duviza" <<'EOF'
import io, subprocess, sys, struct, zlib
import numpy as np
from PIL import Image, ImageCms

duviza = sys.argv[1]
srgb = ImageCms.createProfile("sRGB")

def put(d, t, data):
    c = t + data
    return d + struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

def with_chunks(src, dst, extra):
    """`src` with `extra` chunks (type, data) right after its IHDR."""
    d = open(src, "rb").read()
    head, tail = d[:33], d[33:]
    for t, data in extra:
        head = put(head, t, data)
    open(dst, "wb").write(head + tail)

with_chunks("linear.png", "gamma1.png", [(b"gAMA", struct.pack(">I", 100000))])

def view(path):
    """The picture as a colour-managed viewer shows it, in sRGB numbers."""
    im = Image.open(path)
    icc = im.info.get("icc_profile")
    gamma = im.info.get("gamma")
    if im.mode == "CMYK" and icc:
        im = ImageCms.profileToProfile(im, ImageCms.ImageCmsProfile(io.BytesIO(icc)), srgb, outputMode="RGB")
    im = im.convert("RGB") if im.mode != "RGB" else im
    if icc and Image.open(path).mode != "CMYK":
        im = ImageCms.profileToProfile(im, ImageCms.ImageCmsProfile(io.BytesIO(icc)), srgb, outputMode="RGB")
    a = np.asarray(im, dtype=np.float64)
    if gamma and not icc and "srgb" not in im.info and abs(gamma - 0.45455) > 0.01:
        # Samples encoded with gamma g are shown as sample^(1/g) in linear
        # light; sRGB's curve encodes that.
        light = (a / 255.0) ** (1.0 / gamma)
        a = np.where(light <= 0.0031308, 12.92 * light, 1.055 * light ** (1 / 2.4) - 0.055) * 255.0
    return a

def psnr(a, b):
    mse = np.mean((a - b) ** 2)
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)

def run(args):
    r = subprocess.run([duviza] + args, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("duviza failed: " + r.stderr)
    return r.stderr.strip()

# Each tagged input beside the untagged one of its own format (a JPEG's
# loss is part of what both start from).
inputs = ["plain.png", "adobe.png", "romm.png", "gamma1.png", "plain.jpg", "adobe.jpg", "romm.jpg", "cmyk.jpg"]
print("colour-managed view of the output against the input's, PSNR dB at 256 colours")
print(f"{'input':12} {'PNG':>7} {'vs plain':>9} {'GIF':>7} {'vs plain':>9}  what stderr said (for the GIF)")
base = {}
for name in inputs:
    ref = view(name)
    row = [name]
    said = ""
    for ext in ("png", "gif"):
        out = f"out_{name}.{ext}"
        msg = run(["reduce", name, out, "--colors", "256", "-f"])
        if msg and ext == "gif": said = msg.splitlines()[0].split(": ", 2)[-1]
        p = psnr(view(out), ref)
        if name.startswith("plain."): base[ext] = p
        row += [f"{p:7.2f}", f"{p - base[ext]:+9.2f}"]
    print(f"{row[0]:12} {row[1]} {row[2]} {row[3]} {row[4]}  {said[:60]}")

def chunks(path):
    d = open(path, "rb").read()
    at, out = 8, []
    while at + 12 <= len(d):
        n = struct.unpack(">I", d[at:at + 4])[0]
        out.append(d[at + 4:at + 8].decode("latin-1"))
        at += 12 + n
    return out

exif = b"II*\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00"
six = [(b"gAMA", struct.pack(">I", 45455)), (b"pHYs", struct.pack(">IIB", 2835, 2835, 1)),
       (b"tEXt", b"Title\x00a coffee"), (b"zTXt", b"Licence\x00\x00" + zlib.compress(b"CC BY 4.0")),
       (b"iTXt", b"Author\x00\x00\x00en\x00\x00Someone"), (b"eXIf", exif)]
with_chunks("plain.png", "six.png", six)
prof = open("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", "rb").read()
with_chunks("adobe.png", "tagged.png", [(c, d) for c, d in six if c != b"gAMA"])
critical = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS"}
print()
print("ancillary chunks kept (pngquant 256 IN; duviza reduce IN OUT --colors 256 [--strip])")
for name in ("six.png", "tagged.png"):
    subprocess.run(["pngquant", "256", "-f", "--output", "pq_" + name, name], check=True)
    run(["reduce", name, "ours_" + name, "--colors", "256", "-f"])
    run(["reduce", name, "strip_" + name, "--colors", "256", "--strip", "-f"])
    given = [c for c in chunks(name) if c not in critical]
    pq = [c for c in chunks("pq_" + name) if c not in critical]
    ours = [c for c in chunks("ours_" + name) if c not in critical]
    stripped = [c for c in chunks("strip_" + name) if c not in critical]
    missing = [c for c in pq if c not in ours]
    print(f"  {name}: input {' '.join(given)}")
    print(f"    pngquant    {' '.join(pq) or '(none)'}")
    print(f"    ours        {' '.join(ours) or '(none)'}   pngquant's not kept by ours: {' '.join(missing) or 'none'}")
    print(f"    ours strip  {' '.join(stripped) or '(none)'}   "
          f"PSNR of its view against the input's: {psnr(view('strip_' + name), view(name)):.2f} dB")
EOF

if [ ! -x "$baseline" ]; then
  echo; echo "no baseline tool at $baseline (BASELINE=...): cost not measured"; exit 0
fi
convert plain.png -resize 400% PNG24:big.png
convert big.png -quality 90 big.jpg
echo
echo "cost on pictures without metadata: median ms and peak MB of $runs runs, this build against the baseline"
/usr/bin/python3 - "$duviza" "$baseline" "$runs" <<'EOF'
import os, subprocess, sys, time
ours, base, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])

def once(tool, args):
    start = time.perf_counter()
    p = subprocess.Popen([tool] + args + ["-f"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(p.pid, 0)
    return (time.perf_counter() - start) * 1000, usage.ru_maxrss / 1024

print(f"{'run':22} {'ms':>8} {'base ms':>8} {'ratio':>6} {'MB':>8} {'base MB':>8} {'ratio':>6}")
for src, dst in (("big.png", "out.png"), ("big.png", "out.gif"), ("big.jpg", "out.png")):
    args = ["reduce", src, dst, "--colors", "256"]
    # Interleaved, so that the machine's load falls on both alike.
    a, b = [], []
    for _ in range(runs):
        a.append(once(ours, args))
        b.append(once(base, args))
    ms, bms = sorted(t for t, _ in a)[runs // 2], sorted(t for t, _ in b)[runs // 2]
    mb, bmb = max(m for _, m in a), max(m for _, m in b)
    print(f"{src + ' -> ' + dst:22} {ms:8.0f} {bms:8.0f} {ms / bms:6.3f} {mb:8.1f} {bmb:8.1f} {mb / bmb:6.3f}")
EOF
