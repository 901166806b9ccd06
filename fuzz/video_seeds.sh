#!/usr/bin/env bash
# Seeds of fuzz_video: small video files whose frames opj_compress made.
#   fuzz/video_seeds.sh DIR
# A two-frame file (a JP2 file and a raw codestream), a one-frame file, and
# a file whose last record runs past its end.
set -euo pipefail
out=${1:?usage: $0 DIR}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import sys
w = sys.argv[1]
for k, (a, b) in enumerate([(8, 6), (5, 4)]):
    px = bytes((x * 31 + y * 17 + k * 90) & 255 for y in range(b) for x in range(a) for _ in range(3))
    open(f"{w}/f{k}.ppm", "wb").write(b"P6\n%d %d\n255\n" % (a, b) + px)
PY
opj_compress -i "$work/f0.ppm" -o "$work/f0.jp2" -n 1 >/dev/null
opj_compress -i "$work/f1.ppm" -o "$work/f1.j2k" -n 1 -r 4 >/dev/null
python3 - "$work" "$out" <<'PY'
import struct, sys
w, out = sys.argv[1], sys.argv[2]
f0, f1 = open(f"{w}/f0.jp2", "rb").read(), open(f"{w}/f1.j2k", "rb").read()
def video(frames, written):
    return b"QVID\0" + struct.pack("<i", written) + b"".join(struct.pack("<i", len(f)) + f for f in frames)
open(f"{out}/two_frames", "wb").write(video([f0, f1], 2))
open(f"{out}/one_frame", "wb").write(video([f1], 9))
open(f"{out}/past_end", "wb").write(video([f0], 1) + struct.pack("<i", 5000) + f1[:40])
PY
