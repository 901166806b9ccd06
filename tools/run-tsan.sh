#!/usr/bin/env bash
# Builds the tests of the libraries that start threads under ThreadSanitizer
# and runs them. GL tests stay out: the driver's own threads are not
# instrumented. The player's quit paths are the exception: every way out
# joins the engine's threads, and the driver's own reports are suppressed
# (tools/tsan.supp).
#   tools/run-tsan.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD=${1:-build-tsan}
JOBS=${QOR_JOBS:-$(nproc)}

# The test binaries to build, one a line.
targets=(
  tests_foundation
  tests_formats
  tests_mesh
  tests_mesh_bsp
  tests_mesh_editing
  tests_mesh_toolbox
  tests_render_shader
  tests_scene
  tests_scene_builtins
  tests_scene_edit
  tests_script_runtime
  tests_script_compiler
  tests_script_native
  tests_sound
  tests_sound_tracker
  tests_ui
  tests_physics
  tests_net
  tests_net_builtins
  tests_effects
  tests_player
  QORPlayer
  QORHeadless
)

# The suites that start threads, one pattern a line (CTest names). CTest's
# regular expressions take at most 9 parenthesised groups in all: a suite
# joins a group of its folder's line rather than opening a new one.
suites=(
  '^(foundation|formats|mesh|render/shader)/[A-Z]'
  '^scene/(Pool|Jobs|TexturePool|Deferred|DeferredThreads|LoadRefusals|LoadDriver|Layouts|Save|WorldSections|LightmapPool|VegetationShadows)$'
  '^scene/LoadJobs\.'
  '^scene/Load\.'
  '^scene/Lifecycle$'
  '^scene/SplatSort$'
  '^script/(runtime|compiler|native)/[A-Za-z]*Threads$'
  '^script/runtime/ScriptWatchdog$'
  '^sound/OggStreamPlay$'
  '^mesh/bsp/MeshBoolean$'
  '^mesh/editing/Weld$'
  '^mesh/toolbox/ColourSelectJobs$'
  '^mesh/toolbox/VolumesSelect$'
  '^sound/tracker/(MusicBuiltins|TrackerMixer)$'
  '^ui/GuiListingThreads$'
  '^physics/(PhysicThreads|JointSolve|FluidThreads)$'
  '^net/'
  '^scene/SceneSleepJobs$'
  '^scene/builtins/(SleepBuiltins|Referents|ReferentScenes|SecondaryScenes|ImageRows|Details|ParticleRows|SurfaceCompiles)$'
  '^scene/edit/(BooleanScene|FractureScene|LongCommandStops)$'
  '^effects/Particle(Jobs|Banks)$'
  # Six of the player's ways out. SigInt takes SigTerm's path (the same
  # handler, another status), ControlQ the close button's (the main thread's
  # event pump records the request), the script's stop request the end of
  # the frames' (the main loop ends on its own thread): each pair reaches
  # the same threads and the same shutdown, so one of each runs here; and
  # SIGTERM during a fracture, whose cuts on the pool the quit ends.
  '^player/PlayerQuit\.(TheEndOfFrames|SigTerm|SigTermWhileLoopSpins|TheCloseButton|TheWindowDestroyed|TheCloseButtonWhileLoopSpins|SigTermDuringAFracture)$'
)

# The suites of the whole-folder line above that start no thread: a race
# needs two, so they leave the thread checker's run (the sanitizer leg runs
# them under the address checker). Found by counting the threads each
# suite's process starts in the Release build, its child programs aside:
# strace -f -e trace=clone,clone3 on the test's command, the clone calls
# with CLONE_THREAD made by the test's own threads. A suite new to those
# folders is in the run until it is added here.
unthreaded=(
  '^foundation/(TreeBlockSystem|SolveDenseInPlace|FastMaths|Vector|List|Matrix|MatrixMxN|Jacobian|ResolveAXB|InvExchange|ResolveLCP|Random|Checked|TextBuf|ByteReader|Paths|DataContainer|Inflate|LzEncoder|Quaternion|FastLoops/LzDecoderPaths|FastLoops/LzDecoder)$'
  '^formats/(VideoFile|VolumeFile|FormsFile|RescaleImageGrayscale|RescaleImage|RescaleImageTo|DrawImageVisionnage|Modulosign|PngCrc|PngRead|PngWrite|PngHelpers|TgaPeers|Tga|BumpSmooth|MinimalColors|FsrUpscale|TextureScript|Lerp8|FrameResample|FrameInterpolate|GifPeers|Gif)$'
  '^mesh/(Tagging|FaceTree|RouteGraph|PointTriangulation|StrokePatterns|EdgeListD|EdgeList|EdgeList2|MemCopy|Object3D|Transform|Grid|Adjacency|Normals|Weld|Stream|Sleep|SleepFolder|Bounds)$'
  '^render/shader/(MetalShader|Functions|Library|ShaderText|ShaderLoopHeads|HLSLPrograms|GLPrograms|Emulation|StageGolden|StageNames|VertexStageHeader|VertexStage|PassAssembly|PixelStage|AlphaTest|PixelStageHeader|BoundedLines|FsrClassForm|ShaderStageNames|Exec|ExecNumpy|Emulator|FrontDriver|FrontMacros|FrontDeclarations|FrontBuiltins|FrontNames|FrontCodeLines|FrontTunables|FrontTextPrep|Intrinsics|FrontFsr)$'
)

leg=${QOR_LEG:-tsan}
record() { if [ -n "${QOR_TIMES:-}" ]; then printf '%s %s %s\n' "$leg" "$1" "$2" >>"$QOR_TIMES"; fi; }

pattern=$(IFS='|'; echo "${suites[*]}")
skip=$(IFS='|'; echo "${unthreaded[*]}")
# Line tables only (-g1): the thread checker's reports still name file and
# line, and the compile and link cost less than with full debug info. The
# test sources, still instrumented, compile at -O1 without line tables
# (QOR_TEST_FLAGS): a report names the engine's frames by file and line and
# the test's by function. The libraries share one precompiled header of the
# common standard headers (QOR_LIB_PCH): about half their compile; the
# Release leg checks them with every warning and without it.
start=$SECONDS
# The libraries at -O1: they compile in some 15 % less time than at -O2,
# and the leg's tests ran no slower beyond the noise (tools/ci-times.md).
cmake -S . -B "$BUILD" -G Ninja -DQOR_TESTS=ON -DQOR_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
  "-DQOR_TEST_FLAGS=-O1 -g0" -DQOR_LIB_PCH=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}"
record build $((SECONDS - start))
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 suppressions=$PWD/tools/tsan.supp}
# Mesa's software rasteriser on the test's own thread, as in tools/run-tests.sh.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
# Debian's python3 and tools first, as in tools/run-tests.sh.
export PATH="/usr/bin:$PATH"
# The longest first on a fresh build folder (see tools/run-tests.sh): the
# thread checker slows the same tests as the address checker.
bash tools/seed-test-costs.sh tools/ctest-costs/sanitizer.txt "$BUILD"
# The load suites make a scene per damaged package: under the sanitizer on
# shared cores they run for many minutes.
# Each suite line must select a test: a binary built of its TSAN_SOURCES
# alone (cmake/qor.cmake) that lost a suite's source would otherwise drop
# the suite from the run without a word.
listed=$(ctest --test-dir "$BUILD" -N | sed -n 's/^ *Test *#[0-9]*: //p' | grep -Ev "$skip" || true)
for p in "${suites[@]}"; do
  if ! grep -Eq "$p" <<<"$listed"; then
    echo "run-tsan: no test of the build matches the suite line '$p'" >&2
    exit 1
  fi
done
start=$SECONDS
status=0
# A pattern CTest cannot compile selects no test: that fails the leg.
ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -j "$JOBS" --timeout 1800 -R "$pattern" -E "$skip" || status=$?
record test $((SECONDS - start))
exit $status
