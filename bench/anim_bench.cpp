// One frame of key-frame playback (ANIM_Play) over 8,192 animated added
// objects (position blend, orientation slerp, matrix) against numpy with
// scipy's Slerp doing the same work per frame: blends of the positions,
// the slerp of the orientations and their matrices. One core, processor
// time; prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "mesh/object3d.h"
#include "scene/anim_play.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_globals.h"
#include "bench/smoke.h"

namespace {

constexpr int kObjects = ANIM_OBJECTS;

void setup() {
  static bool done = [] {
    Scene.nbAddedObjects = kObjects;
    for (int i = 0; i < kObjects; i++) {
      Scene.AddedObjects[i] = new CObject3D();
      Scene.AddedAnimated[i] = 1;
      Scene.AddedPhysicEnv[i] = PHYSIC_ENV_NONE;
    }
    ANIM_SetNbFrames(Anim, 3, Scene);
    for (int i = 0; i < kObjects; i++)
      for (int k = 0; k <= 3; k++) {
        Anim.addedPosition[i][k] = {float(i % 97) + float(k), float(k) * 2.0f, -float(i % 13)};
        Anim.addedQuaternion[i][k].SetEuler(float(i % 360), 40.0f * float(k), 10.0f * float(k));
      }
    TAG_ANIM_EXECUTESCRIPT = 0;
    TAG_ANIM_SINGLE = 0;
    LEVELEDIT_TIME_DT = 1.0f;
    ANIM = 1;
    return true;
  }();
  (void)done;
}

void BM_AnimPlay8192(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    ANIM_Play();
    benchmark::DoNotOptimize(Scene.AddedObjects[kObjects - 1]->M.m[0]);
  }
}
BENCHMARK(BM_AnimPlay8192)->Unit(benchmark::kMillisecond);

// numpy + scipy: seconds of processor time per frame of the same work.
double numpy_seconds() {
  const char* cmd =
      "/usr/bin/python3 -c \"import time,numpy as np\n"
      "from scipy.spatial.transform import Rotation as R, Slerp\n"
      "n=8192\n"
      "p1=np.random.rand(n,3).astype(np.float32); p2=np.random.rand(n,3).astype(np.float32)\n"
      "q1=R.random(n); q2=R.random(n)\n"
      "frames=20; t0=time.process_time()\n"
      "for f in range(frames):\n"
      "  t=(f%100)/100.0\n"
      "  p=p1+(p2-p1)*np.float32(t)\n"
      "  rel=(q1.inv()*q2).as_rotvec()\n"
      "  m=(q1*R.from_rotvec(rel*t)).as_matrix()\n"
      "  M=np.zeros((n,4,4),np.float32); M[:,:3,:3]=m; M[:,3,:3]=p; M[:,3,3]=1\n"
      "print((time.process_time()-t0)/frames)\"";
  double s = -1;
  if (FILE* p = popen(cmd, "r")) {
    if (std::fscanf(p, "%lf", &s) != 1) s = -1;
    pclose(p);
  }
  return s;
}

// After a frame every object stands at the blend of its two keys at the
// clock's one fraction s (key k at {i % 97 + k, 2k, -(i % 13)}: so at
// {i % 97 + s, 2s, -(i % 13)}), and its matrix holds a rotation (the
// slerp of two unit quaternions) and that position.
void CheckFrame() {
  const float s = Scene.AddedObjects[0]->Coo.y / 2;
  int wrong = 0;
  for (int i = 0; i < kObjects; i++) {
    const CObject3D* o = Scene.AddedObjects[i];
    const CVector want{float(i % 97) + s, 2 * s, -float(i % 13)};
    const float* m = o->M.m;
    double ortho = 0;
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) {
        double dot = 0;
        for (int k = 0; k < 3; k++) dot += double(m[4 * r + k]) * m[4 * c + k];
        ortho = std::fmax(ortho, std::fabs(dot - (r == c)));
      }
    const bool at = std::fabs(o->Coo.x - want.x) < 1e-3f && std::fabs(o->Coo.y - want.y) < 1e-3f &&
                    std::fabs(o->Coo.z - want.z) < 1e-3f;
    const bool placed = std::fabs(m[12] - want.x) < 1e-3f && std::fabs(m[13] - want.y) < 1e-3f &&
                        std::fabs(m[14] - want.z) < 1e-3f;
    wrong += !(s >= 0 && s <= 3) || !at || !placed || !(ortho < 1e-4);
  }
  qor_bench::Check(wrong == 0, "key-frame blend at fraction %.3f: %d of %d objects off their blended key or rotation",
                   double(s), wrong, kObjects);
}

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  setup();
  qor_bench::RunSpecified();
  CheckFrame();
  // Our own frame's processor time, measured apart from the reporter.
  const int frames = qor_bench::Size(50, 5);
  const std::clock_t start = std::clock();
  for (int f = 0; f < frames; f++) ANIM_Play();
  const double ours = double(std::clock() - start) / CLOCKS_PER_SEC / frames;
  const double theirs = numpy_seconds();
  if (theirs > 0)
    std::printf("ANIM_Play of 8192 added objects: %.3f ms; numpy + scipy Slerp: %.3f ms; numpy / ours = %.2f\n",
                ours * 1e3, theirs * 1e3, theirs / ours);
  else
    std::printf("ANIM_Play of 8192 added objects: %.3f ms; numpy + scipy not available\n", ours * 1e3);
  benchmark::Shutdown();
  return qor_bench::Exit();
}
