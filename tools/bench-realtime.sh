#!/usr/bin/env bash
# Runs the real-time benchmarks (shadow maps, the base pass and 2D quads,
# Rendu, the GUI, windowing and font strips, the tracker mixer, positioned
# sounds, the fluid, the physics workers, the TCP round trip), each with its
# contenders in turns, and prints one row per job:
#   job | peer | ratio | aim | met (or not met)
# ending with "N of M aims met". A job whose benchmark did not build or did
# not print its ratio is a row "no figure" (not met).
#   tools/bench-realtime.sh [build-dir]
# The build is configured with -DQOR_BENCH=ON; QOR_BENCH_CORES pins the runs
# (default 2-14, leaving cores 0 and 1 alone); QOR_BENCH_KEEP names a folder
# that keeps each benchmark's whole output.
set -uo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build}
BIN=$BUILD/bench
CORES=${QOR_BENCH_CORES:-2-14}
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
# shellcheck source=tools/xvfb.sh
source tools/xvfb.sh
OUT=${QOR_BENCH_KEEP:-$(mktemp -d)}
mkdir -p "$OUT"
cleanup() {
  if [ -n "${QOR_XVFB_PID:-}" ]; then kill "$QOR_XVFB_PID" 2>/dev/null || true; fi
  if [ -z "${QOR_BENCH_KEEP:-}" ]; then rm -rf "$OUT"; fi
}
trap cleanup EXIT

# run [--in-turns] NAME [benchmark options...]: bench_NAME's output into
# $OUT/NAME.txt. --in-turns: random interleaving runs the repetitions of the
# contenders in turns; the others alternate their contenders frame by frame
# themselves, or must run in their own order (the 2D quads: the plain GL
# frame leaves state the API does not know of).
run() {
  local turns=()
  if [ "$1" = --in-turns ]; then
    turns=(--benchmark_enable_random_interleaving=true)
    shift
  fi
  local name=$1
  shift
  if [ ! -x "$BIN/bench_$name" ]; then
    echo "bench_$name is not built" >"$OUT/$name.txt"
    return
  fi
  echo "running bench_$name ..." >&2
  taskset -c "$CORES" "$BIN/bench_$name" --benchmark_color=false "${turns[@]}" "$@" >"$OUT/$name.txt" 2>&1
}

run --in-turns scene_shadows --benchmark_filter='/[123](/|$)'
run --in-turns scene_draw
run batch2d --benchmark_filter='BM_QuadsThroughTheApi|BM_QuadsPlainGL'
run player
run --in-turns gui --benchmark_repetitions=3
run gui_windowing
run --in-turns fonts --benchmark_filter='BM_GuiFontGenerate|BM_FreeTypeRenderSameGlyphs' --benchmark_repetitions=3
run --in-turns tracker
run --in-turns sound --benchmark_filter='Process3DSounds'
run --in-turns physics --benchmark_filter='BM_Spheres_Engine|BM_FluidPasses'
run --in-turns net --benchmark_filter='(Engine|C|EngineCallback)RoundTrip' --benchmark_repetitions=3

python3 - "$OUT" <<'EOF' | python3 tools/bench_table.py
import os, re, sys

out = sys.argv[1]
# job, peer, benchmark, pattern of its ratio line, how the figure is read
# ("time": ours / peer, "speed": peer / ours, "inverse": 1 / the printed
# ratio), and the aim: a time ratio at most, a speed at least.
F = r"([0-9]+(?:\.[0-9]+)?)"
rows = [
    ("one light, shadow technique 1", "a base pass of the same frame", "scene_shadows",
     r"^shadow maps: one light / base pass " + F + "x", "time", 6),
    ("one light, shadow technique 2", "a base pass of the same frame", "scene_shadows",
     r"^direct maps: one light / base pass " + F + "x", "time", 6),
    ("one light, shadow technique 3", "a base pass of the same frame", "scene_shadows",
     r"^soft maps: one light / base pass " + F + "x", "time", 6),
    ("whole-scene base pass", "straight draws through the API", "scene_draw",
     r"whole-scene base pass / straight draws: " + F + "x", "time", 1.3),
    ("10,000 2D quads", "a minimal GL program", "batch2d",
     r"API / plain GL, own minimal program = " + F, "time", 1.05),
    ("Rendu of the test scene", "a direct draw", "player", r"Rendu / direct draw = " + F, "time", 1.1),
    ("GUI frame", "Dear ImGui, same widgets", "gui", r"GUI frame, ours / ImGui: " + F, "time", 1.0),
    ("windowing pass, a click", "Dear ImGui", "gui_windowing",
     r"windowing pass, a click of two frames: .* ratio " + F, "time", 1.5),
    ("512 interface slots", "Dear ImGui", "gui_windowing", r"512 interface slots: .* ratio " + F, "time", 1.0),
    ("GUI font strip generation", "FreeType rendering", "fonts",
     r"GUI font strip, ours / FreeType rendering: " + F, "time", 2.0),
    ("tracker mixing, 32-channel XM (speed)", "libxmp", "tracker", r"32-channel XM, libxmp / ours: " + F, "speed", 1.0),
    ("tracker mixing, 32 voices (speed)", "OpenAL Soft loopback", "tracker",
     r"32 voices, OpenAL loopback / ours: " + F, "speed", 1.0),
    ("Process3DSounds, 256 sounds", "direct OpenAL calls", "sound",
     r"Process3DSounds, ours / direct OpenAL: " + F, "time", 1.1),
    ("fluid step (speed)", "scipy cKDTree neighbours + numpy forces", "physics",
     r"cKDTree and numpy / ours: " + F, "speed", 20),
    ("fluid step, 4 quarters against 1 (speed)", "itself on one thread", "physics",
     r"the stepping thread alone / four quarters: " + F, "speed", 3),
    ("physics, 4 workers against 1 (speed)", "itself on one thread", "physics",
     r"4 workers / the stepping thread alone: " + F, "inverse", 2),
    ("TCP round trip, answered in the data callback", "a C echo over loopback", "net",
     r"round trip, answered in the callback: .*: " + F + "x", "time", 1.5),
    ("TCP round trip, a waiting thread woken", "a C echo over loopback", "net",
     r"round trip, script thread waits: .*: " + F + "x", "time", 1.5),
]

texts = {}
for job, peer, bench, pattern, how, aim in rows:
    if bench not in texts:
        try:
            with open(os.path.join(out, bench + ".txt"), errors="replace") as f:
                texts[bench] = f.read()
        except OSError:
            texts[bench] = ""
    # A benchmark may print its line once per run of its function: the last
    # one is of the measured run.
    found = re.findall(pattern, texts[bench], re.M)
    value = float(found[-1]) if found else None
    if value is not None and how == "inverse":
        value = 1 / value if value > 0 else None
    kind = "time" if how == "time" else "speed"
    print("\t".join([job, peer, kind, "%g" % aim, "" if value is None else repr(value)]))
EOF
