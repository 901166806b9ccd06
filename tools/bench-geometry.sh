#!/usr/bin/env bash
# Runs the geometry and data-path benchmarks against their peers and prints
# one row per job: job | peer | ratio | aim | met / not met, then the count
# of aims met.
#   tools/bench-geometry.sh [build-dir [earlier-build-dir]]
# The build folder must be configured with -DQOR_BENCH=ON; the benchmark
# programs are built first (two jobs; QOR_BENCH_NO_BUILD=1 skips it;
# QOR_BENCH_NO_RUN=1 prints the table of the outputs kept from a run). With
# an earlier build folder (another checkout's, benchmarks built), each
# program runs from it and then from build-dir, in turns, and each row shows
# the earlier figure beside the new one.
# One-thread rows run on one core (QOR_BENCH_CORE, default 2), the all-core
# rows on QOR_BENCH_CORES (default 2-9, eight cores). QOR_BENCH_PASSES=N
# runs the whole round N times (the builds in turns within each) and keeps
# each row's best figure: on a loaded machine one round is noisy. Each
# program's whole output is kept in <build-dir>/bench-geometry/pass<N>/
# <program>.txt (the earlier build's in .../before/).
set -uo pipefail
cd "$(dirname "$0")/.."

BUILD=$(realpath "${1:-build}")
BEFORE=${2:+$(realpath "$2")}
ONE=${QOR_BENCH_CORE:-2}
ALL=${QOR_BENCH_CORES:-2-9}
PASSES=${QOR_BENCH_PASSES:-1}
ROOT=$BUILD/bench-geometry
mkdir -p "$ROOT"

programs=(bench_boolean bench_bsp bench_edges bench_generator bench_isosurface bench_implicit bench_lighting
  bench_mesh_weld bench_lz bench_formats bench_destruction bench_triangulation bench_spatial_queries bench_nav_voxels
  bench_surface_difference bench_smooth_subdivide bench_editor_outline bench_cloth)
if [ -z "${QOR_BENCH_NO_BUILD:-}" ]; then
  taskset -c "$ALL" ninja -C "$BUILD" -j2 "${programs[@]}" >"$ROOT/build.txt" 2>&1 || {
    tail -20 "$ROOT/build.txt" >&2
    echo "the benchmarks did not build" >&2
    exit 1
  }
fi

# run NAME CORES ARGS...: runs the program pinned (the earlier build's
# first), its output to its file. Runs from the build folder's bench/
# directory (some benchmarks keep a cached input in the working folder).
run() {
  local name=$1 cores=$2
  shift 2
  [ -n "${QOR_BENCH_NO_RUN:-}" ] && return 0
  if [ -n "$BEFORE" ]; then
    echo "running $name (earlier build) on cores $cores..." >&2
    (cd "$BEFORE/bench" && taskset -c "$cores" "./$name" "$@" >"$OUT/before/$name.txt" 2>&1)
  fi
  echo "running $name on cores $cores..." >&2
  (cd "$BUILD/bench" && taskset -c "$cores" "./$name" "$@" >"$OUT/$name.txt" 2>&1)
}

round() {
  run bench_boolean "$ONE"
  run bench_bsp "$ONE" --benchmark_filter=EarClipping
  run bench_edges "$ONE" --benchmark_filter='DynamicMerged/|MeshoptAdjacency'
  run bench_generator "$ONE"
  run bench_isosurface "$ONE" --benchmark_filter='BM_Metaballs|BM_Volum/'
  run bench_implicit "$ONE"
  run bench_lighting "$ALL" --benchmark_filter=Lightmaps
  run bench_mesh_weld "$ONE" --benchmark_filter='BM_MeshoptRemapPositions/|BM_ReorderAndWeldSearchOneThread'
  run bench_lz "$ONE" --benchmark_filter=Decode
  run bench_formats "$ALL" --benchmark_filter=NONE
  run bench_destruction "$ONE"
  run bench_triangulation "$ONE"
  run bench_spatial_queries "$ONE" --benchmark_filter=CloserVertex
  run bench_nav_voxels "$ONE" --benchmark_filter='VoxelSampling|VoxelNavMesh'
  run bench_surface_difference "$ONE"
  run bench_smooth_subdivide "$ONE" --benchmark_filter='Nurbs|OpenMeshLoop'
  run bench_editor_outline "$ONE"
  run bench_cloth "$ONE" --benchmark_filter=Cloth
}
for ((pass = 1; pass <= PASSES; pass++)); do
  OUT=$ROOT/pass$pass
  mkdir -p "$OUT/before"
  round
done

# num FILE PATTERN [LINE]: the first number after PATTERN on the first line
# of FILE that matches LINE (default PATTERN); "" when absent.
num() {
  [ -f "$1" ] || return 0
  grep -aE "${3:-$2}" "$1" | head -1 | sed -nE "s#.*$2[^0-9]*([0-9]+(\.[0-9]+)?).*#\1#p"
}
# The largest and smallest of the numbers on stdin.
largest() { sort -g | tail -1; }
smallest() { sort -g | head -1; }

# The figure of each row from the outputs in folder $1, one a line (empty
# for a row without a figure).
figures() {
  local d=$1
  echo "$(num "$d/bench_boolean.txt" 'bsp / CGAL time = ')"
  echo "$([ -f "$d/bench_bsp.txt" ] && grep -aE 'ear clipping / earcut' "$d/bench_bsp.txt" |
    sed -E 's/.*= ([0-9.]+)x.*/\1/' | largest)"
  echo "$(num "$d/bench_edges.txt" 'BM_CreateDegeneratedEdgesDynamicMerged +/ BM_MeshoptAdjacency += ')"
  echo "$(num "$d/bench_generator.txt" 'BM_Tri ' '^  BM_Tri ')"
  echo "$(num "$d/bench_generator.txt" 'BM_AddMinimizedVerticesIndexing ' '^  BM_AddMinimized')"
  echo "$(num "$d/bench_isosurface.txt" 'metaballs: ')"
  echo "$(num "$d/bench_isosurface.txt" 'volume: ')"
  echo "$(num "$d/bench_implicit.txt" 'step 0.5: ')"
  echo "$(num "$d/bench_lighting.txt" 'cores ' 'faster than one worker')"
  echo "$(num "$d/bench_mesh_weld.txt" 'BM_ReorderAndWeldSearchOneThread +vs BM_MeshoptRemapPositions += ')"
  echo "$(num "$d/bench_lz.txt" 'zlib -6 stream +vs libdeflate +speed ')"
  echo "$([ -f "$d/bench_formats.txt" ] && grep -aE 'JPEG 2000 2048' "$d/bench_formats.txt" |
    sed -E 's/.* speed ([0-9.]+)x.*/\1/' | smallest)"
  echo "$(num "$d/bench_destruction.txt" 'CGAL / cut time = ')"
  echo "$(num "$d/bench_triangulation.txt" 'ours / scipy = ' '^50 points: ours')"
  echo "$(num "$d/bench_triangulation.txt" 'ours / scipy = ' '^100 points: ours')"
  echo "$(num "$d/bench_spatial_queries.txt" 'apart\): ' 'closest vertex')"
  echo "$(num "$d/bench_nav_voxels.txt" 'ratio ' 'voxel navigation mesh')"
  echo "$(num "$d/bench_surface_difference.txt" 'relief / Embree = ')"
  echo "$(num "$d/bench_smooth_subdivide.txt" 'BM_Nurbs +/ BM_OpenMeshLoop += ' '^BM_Nurbs +/')"
  echo "$(num "$d/bench_smooth_subdivide.txt" 'BM_NurbsLow +/ BM_OpenMeshLoop += ' '^BM_NurbsLow +/')"
  echo "$(num "$d/bench_editor_outline.txt" 'outline / draw = ')"
  echo "$(num "$d/bench_cloth.txt" 'four steps: ')"
}

# Each row: job, peer, kind ("time": ours over the peer's time, met when at
# most the aim; "speed": the peer's time over ours, met when at least the
# aim), aim.
jobs=(
  "mesh boolean, union of 2 x 19,800 faces|CGAL corefinement|time|2"
  "ear clipping, star contours of 100 to 10,000 points (worst)|mapbox earcut|time|3"
  "edge buffer, 200,344 faces|meshoptimizer adjacency|time|2"
  "Tri, 49,928 faces|meshoptimizer remap|time|2"
  "AddMinimizedVerticesIndexing, 149,784 vertices|meshoptimizer remap|time|2"
  "metaballs, 64 balls, 2.0 M cells|skimage marching_cubes|time|1"
  "CVolum, 130^3 bytes|skimage marching_cubes|time|1"
  "implicit surface, 64^3 sphere|skimage marching_cubes|time|1"
  "lightmaps, cores $ALL against 1 worker|itself|speed|4"
  "weld, one thread, 1,003,686 vertices|meshoptimizer remap|speed|1"
  "DEFLATE decode, zlib -6 stream|libdeflate|speed|1"
  "JPEG 2000 decode, 2048^2, 1/2/4/8 threads (worst)|OpenJPEG|speed|1"
  "plane cuts of 4,900 faces, 1,000 cuts (fracture)|CGAL clip, both sides|speed|0.5"
  "point-set triangulation, 50 points|scipy Delaunay|time|5"
  "point-set triangulation, 100 points|scipy Delaunay|time|5"
  "closest vertex, 1,000,000 vertices|scipy cKDTree|speed|0.5"
  "navigation mesh from voxels, 100,352 faces|its sampling|time|2"
  "relief (surface difference)|Embree|time|3"
  "smooth subdivision, Nurbs|OpenMesh Loop|time|1.5"
  "smooth subdivision, NurbsLow|OpenMesh Loop|time|1.5"
  "dashed outline|its draw|time|0.5"
  "cloth step, 10,000 vertices|Bullet|time|1"
)

# best KIND DIR...: per row, the best figure of the folders (the smallest
# time or the largest speed; rows without a figure in a folder skip it).
best() {
  local tmp files=() k=0
  tmp=$(mktemp -d)
  for j in "${jobs[@]}"; do IFS='|' read -r _ _ kind _ <<<"$j"; echo "$kind"; done >"$tmp/kinds"
  for d in "$@"; do
    k=$((k + 1))
    figures "$d" >"$tmp/$k"
    files+=("$tmp/$k")
  done
  paste -d' ' "$tmp/kinds" "${files[@]}" | awk '{
    b = ""
    for (i = 2; i <= NF; i++) if ($i + 0 > 0 && (b == "" || ($1 == "time" ? $i + 0 < b + 0 : $i + 0 > b + 0))) b = $i
    print b
  }'
  rm -rf "$tmp"
}
nowdirs=() wasdirs=()
for ((pass = 1; pass <= PASSES; pass++)); do
  nowdirs+=("$ROOT/pass$pass")
  wasdirs+=("$ROOT/pass$pass/before")
done
mapfile -t now < <(best "${nowdirs[@]}")
mapfile -t was < <([ -n "$BEFORE" ] && best "${wasdirs[@]}")

echo
for i in "${!jobs[@]}"; do
  IFS='|' read -r job peer kind aim <<<"${jobs[$i]}"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$job" "$peer" "$kind" "$aim" "${now[$i]:-}" "${was[$i]:-}"
done | python3 tools/bench_table.py ${BEFORE:+--before}
# The lightmaps' ratio is bounded by what the cores give at once on a shared
# machine: the benchmark measures that beside it.
grep -ah "plain loop" "$ROOT"/pass*/bench_lighting.txt 2>/dev/null | sed 's/^/lightmaps: /'
true
