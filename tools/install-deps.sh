#!/usr/bin/env bash
# Installs, with apt-get, every Debian package that building, running and
# testing the engine need. Safe to run any number of times: when everything is
# already there it does nothing.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev lld
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # engine dependencies
  zlib1g-dev libfreetype-dev libvorbis-dev libogg-dev libopenjp2-7-dev libgif-dev
  libopenal-dev libsdl2-dev libxkbcommon-x11-dev libx11-dev
  libgl-dev libegl-dev libgl1-mesa-dri
  # tests, fixtures and reference peers
  libpng-dev imagemagick libopenjp2-tools pngcheck netpbm gifsicle giflib-tools
  sox vorbis-tools glslang-tools xvfb xauth xdotool xclip x11-xkb-utils x11-utils
  python3 python3-numpy libglm-dev libeigen3-dev libdeflate-dev
  libmeshoptimizer-dev admesh fonts-dejavu-core python3-noise
  # mesh segment tests are checked against this ray tracer
  libembree-dev
  # mesh patch numbering is checked against its connected components
  python3-scipy
  # the OBJ converter's triangles are checked against this importer
  assimp-utils
  # subdivisions are timed beside its Loop and midpoint subdividers
  libopenmesh-dev
)
# font peers: glyph outlines and FreeType's own rendering
PACKAGES+=(python3-fonttools python3-freetype)
# triangulation and 2D references: shapely's areas, earcut's triangles, Clipper
PACKAGES+=(python3-shapely python3-mapbox-earcut libpolyclipping-dev)
# routes are checked against networkx's shortest paths and timed beside Boost Graph's A*
PACKAGES+=(python3-networkx libboost-graph-dev)
# iso-surfaces and image outlines are checked against skimage
PACKAGES+=(python3-skimage)
# saved PNG and TGA files are read back with PIL
PACKAGES+=(python3-pil)
# shader texts are checked by glslang's front end in the test process (its
# validator, glslang-tools above, when the library is missing)
PACKAGES+=(glslang-dev)
# GL calls of a whole-scene draw frame are read back from an apitrace trace
PACKAGES+=(apitrace)
# mesh booleans are checked against CGAL's corefinement, and the segment tests
# of bodies and fluid particles against its exact predicates
PACKAGES+=(libcgal-dev)
# script benchmarks run beside Lua 5.4 and LuaJIT
PACKAGES+=(liblua5.4-dev libluajit-5.1-dev)
# and, as whole processes beside qorscript, their interpreters
PACKAGES+=(lua5.4 luajit)
# the sound benchmark decodes beside stb_vorbis
PACKAGES+=(libstb-dev)
# the tracker players are checked against libxmp and its player
PACKAGES+=(libxmp-dev xmp openmpt123)
# network checks: frames split and links silenced by a socat relay, downloads
# compared with curl's
PACKAGES+=(socat curl)
# second disassembler the native code emitters are checked against
PACKAGES+=(python3-capstone)
# the GUI benchmark draws the same widgets with Dear ImGui
PACKAGES+=(libimgui-dev)
# the image rescale is timed beside Magick++'s triangle-filter resize
PACKAGES+=(libmagick++-6.q16-dev)
# rigid-body physics is checked and benchmarked against Bullet (its GJK judges
# the box, sphere and cylinder tests)
PACKAGES+=(libbullet-dev)
# model exports and conversions are checked against VTK's readers and
# benchmarked against assimp's library
PACKAGES+=(python3-vtk9 libassimp-dev)
# the script libraries cross-built for Arm64 and their tests run under qemu
# (tools/run-arm64.sh); the :arm64 libraries need that architecture added
PACKAGES+=(g++-aarch64-linux-gnu qemu-user zlib1g-dev:arm64 libgtest-dev:arm64 libdeflate-dev:arm64)
# joints are checked and benchmarked against ODE
PACKAGES+=(libode-dev)
# the 2D world is checked and benchmarked against Box2D
PACKAGES+=(libbox2d-dev)
# the sleep and wake benchmark runs beside pigz on the same stream bytes
PACKAGES+=(pigz)
# the timing-sensitive suites are run in loops beside a CPU load
PACKAGES+=(stress)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx arm64; then $SUDO dpkg --add-architecture arm64; fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
