#!/usr/bin/env bash
# Makes the seed corpora of the image, block and file harnesses again from
# files written by standard tools (ImageMagick, gifsicle, OpenJPEG, python3's
# zlib). The effect, shading-text, text-scanner and mesh-stream seeds are
# kept texts and engine streams; this script leaves them alone.
#   fuzz/make-seeds.sh            (writes fuzz/seeds/<harness>/)
set -euo pipefail
cd "$(dirname "$0")"
SEEDS=$PWD/seeds
REPO=$(cd .. && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

fresh() { rm -rf "${SEEDS:?}/$1"; mkdir -p "$SEEDS/$1"; }
# prefix <byte> <in> <out>: one selector byte, then the file.
prefix() { { printf "\\x$1"; cat "$2"; } >"$3"; }

# A small picture with every channel varying, and an 8-colour version.
convert -size 8x6 gradient:red-blue -fill '#20c040' -draw 'point 2,3' -draw 'point 5,1' base.ppm
convert base.ppm -colors 8 pal.ppm

# PNG: no time chunks, so the seeds come out the same each time.
PNGOPT="-define png:exclude-chunk=date,time"
# PNG: the selector byte picks the alpha mode and the route (bit 4: file).
fresh png
convert $PNGOPT base.ppm -define png:color-type=2 -define png:compression-filter=0 rgb0.png
convert $PNGOPT base.ppm -define png:color-type=2 -define png:compression-filter=4 rgb4.png
convert $PNGOPT base.ppm -alpha set -channel A -evaluate set 60% -define png:color-type=6 \
  -define png:compression-filter=1 rgba1.png
convert $PNGOPT base.ppm -colorspace gray -depth 8 -define png:color-type=0 -define png:bit-depth=8 \
  -define png:compression-filter=2 grey2.png
convert $PNGOPT pal.ppm -define png:color-type=3 -define png:bit-depth=8 -define png:compression-filter=3 pal3.png
convert $PNGOPT base.ppm -define png:color-type=2 -set comment seed -define png:include-chunk=tEXt,gAMA extra.png
prefix 00 rgb0.png "$SEEDS/png/rgb_filter0"
prefix 11 rgb4.png "$SEEDS/png/rgb_paeth_file"
prefix 06 rgba1.png "$SEEDS/png/rgba_sub"
prefix 02 grey2.png "$SEEDS/png/grey_up"
prefix 18 pal3.png "$SEEDS/png/palette_indices_file"
prefix 07 extra.png "$SEEDS/png/rgb_chunks"

# GIF: one frame, an animation with delays, disposal and transparency, an
# interlaced one.
fresh gif
convert base.ppm one.gif
convert -delay 5 base.ppm -delay 20 -dispose background pal.ppm -delay 0 -dispose previous \
  -transparent '#20c040' base.ppm anim.gif
gifsicle --interlace anim.gif -o inter.gif
cp one.gif anim.gif inter.gif "$SEEDS/gif/"

# TGA: raw, run-length, grey and with alpha.
fresh tga
convert base.ppm -compress none raw.tga
convert base.ppm -compress RLE rle.tga
convert base.ppm -colorspace gray -compress none grey.tga
convert rgba1.png -compress RLE rgba.tga
cp raw.tga rle.tga grey.tga rgba.tga "$SEEDS/tga/"

# JPEG 2000: a bare codestream, a JP2 file, a grey one, the tiled pack of
# four tiles and a length-prefixed block.
fresh jpeg2000
opj_compress -i base.ppm -o s.j2k -n 2 >/dev/null
opj_compress -i base.ppm -o s.jp2 -n 2 >/dev/null
convert base.ppm -colorspace gray grey.pgm
opj_compress -i grey.pgm -o grey.j2k -n 2 >/dev/null
# The four tiles of an 8 x 6 picture are its 4 x 3 pixels of even or odd x
# and y; their colours matter less here than their sizes.
for x in 0 1; do
  for y in 0 1; do
    convert base.ppm -crop 4x3+$((4 * x))+$((3 * y)) +repage "tile$x$y.ppm"
    opj_compress -i "tile$x$y.ppm" -o "tile$x$y.j2k" -n 1 >/dev/null
  done
done
python3 - <<'PY'
import struct
tiles = [open(f"tile{n}.j2k", "rb").read() for n in ("00", "01", "10", "11")]
pack = b"RTQTILES\0" + b"".join(struct.pack("<I", len(t)) + t for t in tiles)
open("tiled.pack", "wb").write(pack)
s = open("s.j2k", "rb").read()
open("prefixed.blk", "wb").write(struct.pack("<I", len(s)) + s)
PY
cp s.j2k s.jp2 grey.j2k tiled.pack prefixed.blk "$SEEDS/jpeg2000/"

# The file routes and the dispatch names: selector, name, NUL, file.
fresh image_files
{ printf '\x00\x00'; cat anim.gif; } >"$SEEDS/image_files/gif"
{ printf '\x01\x00'; cat rle.tga; } >"$SEEDS/image_files/tga"
{ printf '\x02\x00'; cat s.jp2; } >"$SEEDS/image_files/jp2"
{ printf '\x03img.tga\x00'; cat rgb0.png; } >"$SEEDS/image_files/by_base_name"
{ printf '\x03img.png\x00'; cat pal3.png; } >"$SEEDS/image_files/strict_png"
{ printf '\x04img.JP2\x00'; cat s.jp2; } >"$SEEDS/image_files/strict_jp2"
{ printf '\x05img.x.j2k\x00'; cat s.j2k; } >"$SEEDS/image_files/j2k_only"

# DEFLATE and zlib streams of text and of pixels, as python3's zlib makes them.
python3 - "$SEEDS" <<'PY'
import os, struct, sys, zlib
seeds = sys.argv[1]
def put(harness, name, data):
    os.makedirs(os.path.join(seeds, harness), exist_ok=True)
    open(os.path.join(seeds, harness, name), "wb").write(data)
text = b"[TECHNIQUE]\n[PASS0]\n[SHADER]\nOut = Diffuse;\n" * 6
pixels = open("base.ppm", "rb").read()
samples = {"text": text, "pixels": pixels, "runs": b"\0" * 300 + bytes(range(256))}

def raw_deflate(data, level, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
    return c.compress(data) + c.flush()

# lz_decoder: output size / 4 in two bytes, then a raw DEFLATE stream.
for name, data in samples.items():
    for level, strategy, tag in ((0, 0, "stored"), (9, zlib.Z_DEFAULT_STRATEGY, "dynamic"),
                                 (6, zlib.Z_FIXED, "fixed")):
        n = (len(data) + 3) // 4
        put("lz_decoder", f"{name}_{tag}", struct.pack("<H", n) + raw_deflate(data.ljust(4 * n, b"\0"), level, strategy))
# packed_blocks: raw size in three bytes, then a whole zlib stream.
for name, data in samples.items():
    put("packed_blocks", name, struct.pack("<I", len(data))[:3] + zlib.compress(data, 6))
# Blocks of the data containers: u32 P, u32 R, the zlib stream without its
# two header bytes (normal mode) or the bytes themselves (raw mode).
def values():
    out = struct.pack("<IIi", 7, 0xFFFFFFFF, -3) + b"scene.qor\0" + struct.pack("<fff", 1.0, -2.5, 0.25)
    out += b"line of text\n" + struct.pack("<d", 3.5) + bytes([4]) + b"data"
    return out
v = values()
normal = struct.pack("<II", len(zlib.compress(v)) - 2, len(v)) + zlib.compress(v)[2:]
raw = struct.pack("<II", len(v), len(v)) + v
put("data_file", "file_blocks", b"\x00" + normal + normal)
put("data_file", "file_raw", b"\x01" + raw + raw)
put("data_file", "image_blocks", b"\x02" + normal + raw)
# Sleep images: three attachment flags and the mesh stream, stored raw, in
# a swap file, deflated, and as a bare stream for the data reader.
stream = open(os.path.join(seeds, "mesh_stream", "triangle.bin"), "rb").read()
image = struct.pack("<iii", 0, 0, 0) + stream
put("sleep_mesh", "swap_file", b"\x00\x00\x00" + image)
put("sleep_mesh", "memory_raw", b"\x02\x00\x00" + image)
put("sleep_mesh", "memory_deflated", b"\x04" + struct.pack("<H", len(image)) + raw_deflate(image, 6))
put("sleep_mesh", "reader", b"\x06\x00\x00" + stream)
PY

# The player's configuration as installed, one with CR LF line ends, and
# text for the clipboard conversion and the splitters.
fresh player_conf
cp "$REPO/data/player.conf" "$SEEDS/player_conf/player.conf"
sed 's/$/\r/' "$SEEDS/player_conf/player.conf" >"$SEEDS/player_conf/crlf.conf"
printf 'Caf\xc3\xa9 cr\xc3\xa8me \xe2\x82\xac 100\r\n' >"$SEEDS/player_conf/utf8_line"
printf 'Caf\xe9 \xa0\xff' >"$SEEDS/player_conf/latin1"
printf 'res(1280,720) fullscreen' >"$SEEDS/player_conf/couplet"

# Names for the confined-path helpers: buffer size, base, NUL, name.
fresh paths
printf '\x40scene\x00textures/wall.png' >"$SEEDS/paths/relative"
printf '\x40scene/\x00../outside.png' >"$SEEDS/paths/parent"
printf '\x08\x00a-long-name.png' >"$SEEDS/paths/too_long"
printf '\xff/data\x00a\\..\\b' >"$SEEDS/paths/backslash"

# Words for the matchers and lookups: a number, a word, NUL, a part.
fresh text_lookup
printf '\x01\x02\x00\x00ZFUNC\x00Z' >"$SEEDS/text_lookup/state"
printf '\x10\x00\x00\x00LESSEQUAL\x00EQUAL' >"$SEEDS/text_lookup/value"
printf '\xff\x00\x00\x00sample(0,Tex0)\x00sample(' >"$SEEDS/text_lookup/call"
printf '\x2a\x00\x00\x000x1F\x00x' >"$SEEDS/text_lookup/hex"
# Sound files from sox and oggenc: WAV of 8 and 16 bits, one and two
# channels; Ogg Vorbis mono and stereo.
fresh sound_wav
sox -n -b 16 -c 2 -r 8000 "$SEEDS/sound_wav/stereo16.wav" synth 0.01 sine 440
sox -n -b 8 -c 1 -r 8000 "$SEEDS/sound_wav/mono8.wav" synth 0.01 sine 440
sox -n -b 16 -c 1 -r 8000 -t wavpcm "$SEEDS/sound_wav/mono16.wav" synth 0.005 sine 440
fresh sound_ogg
sox -n -b 16 -c 1 -r 22050 mono.wav synth 1.0 sine 300 gain -6
sox -n -b 16 -c 2 -r 44100 stereo.wav synth 1.0 sine 300 sine 520 gain -6
oggenc -Q -q 4 -o "$SEEDS/sound_ogg/mono_22050.ogg" mono.wav
oggenc -Q -q 4 -o "$SEEDS/sound_ogg/stereo_44100.ogg" stereo.wav
# A chain whose second link ends after its first page: vorbisfile refuses
# it and keeps the link's serial numbers (the harness says why it allows that).
python3 - "$SEEDS/sound_ogg" <<'PY'
import os, sys
d = sys.argv[1]
first = open(os.path.join(d, "mono_22050.ogg"), "rb").read()
second = open(os.path.join(d, "stereo_44100.ogg"), "rb").read()
page = 27 + second[26] + sum(second[27:27 + second[26]])
open(os.path.join(d, "chain_second_link_cut.ogg"), "wb").write(first + second[:page])
PY
# The slot and memory built-ins: four texts (a capacity byte, its bytes),
# then each of the fourteen operations once with small operands. The
# reader takes a wide or a small second operand by the position it is at.
fresh script_slots
python3 - "$SEEDS" <<'PY'
import os, struct, sys
texts = [b"alpha,beta,gamma", b"x y  z\tw", b"[one](two)", b"12 34 56"]
out = bytearray()
for t in texts:
    cap = len(t) + 8
    out += bytes([cap]) + t + bytes(cap - len(t))
for kind in range(14):
    op = kind * 16 + (kind % 4) + 4 * ((kind + 1) % 4)
    out += bytes([op, 2])
    out += struct.pack("<i", 3) if len(out) & 1 else bytes([3])
    out += bytes([1])
open(os.path.join(sys.argv[1], "script_slots", "every_operation"), "wb").write(out)
PY
# The bytecode differential: six values (i, j, k, then a, b, c in
# quarters), then an expression over them and the arrays t and u.
fresh script_codegen
n=0
for e in "(i+2)*a-b/c" "t[1]*u[2]+k%3" "abs(a-b)+sqrt(c*c)" "i/k+a*j" "cos(a)*sin(b)-i" \
         "(i+j)/(k-k)+a" "u[i-2]/2-t[j]" "i-j-k+a" "(i<<2)+(j>>1)"; do
  printf '\x05\xfd\x02\x0a\xf6\x03%s' "$e" >"$SEEDS/script_codegen/expression$n"
  n=$((n + 1))
done
# Key-frame side files, raw texture cache files and added-object records
# come from the engine's own writers: build/tools/make_fuzz_seeds fuzz/seeds.
# Tracker modules from the test writer (struct): the S3M and XM readers get
# their own format, the song list all three beside the hand-made MODs.
fresh s3m_reader
fresh xm_reader
python3 "$REPO/tests/sound/tracker/make_modules.py" "$SEEDS/s3m_reader" effects.s3m
python3 "$REPO/tests/sound/tracker/make_modules.py" "$SEEDS/xm_reader" effects.xm
python3 "$REPO/tests/sound/tracker/make_modules.py" "$SEEDS/mod_reader" effects.mod effects.s3m effects.xm
# Bone-tree records of every layout version, written by their own script.
fresh bone_tree
python3 "$REPO/fuzz/bone_tree_seeds.py" "$SEEDS/bone_tree"
echo "seeds written under $SEEDS"
