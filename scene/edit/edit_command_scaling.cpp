// FULLSCENESCALING: the command's words read into the scaling settings,
// then the whole scene scaled by FullSceneScaling (the left Shift key
// keeps the skeletons' nodes).
#include <cmath>
#include <cstdio>

#include "scene/edit/edit_command.h"
#include "scene/edit/scene_scaling.h"
#include "scene/classQOR.h"

float SCALING_FACTORX = 1.0f, SCALING_FACTORY = 1.0f, SCALING_FACTORZ = 1.0f;
bool (*GeneratorShiftHeld)() = [] { return ReadEditModifiers().halfStep; };
// tag_preserve2 and tag_preserve3 are the batch's switches (edit_batch.cpp):
// the first keeps the added meshes, the second the trees; only their
// positions then scale.

namespace {

// A word that holds no number keeps the factor; false for a number that is
// not finite (NaN or an infinity), which would turn the whole scene into
// NaN: the line is refused.
bool read_float(const char* word, float& v) { return ReadFloatWord(word, v) != NumberRead::Refused; }

}  // namespace

bool SceneScalingCommand(EditCall& c) {
  const EditWords& w = c.w;
  if (!w.is(1, "FULLSCENESCALING")) return false;
  float f = SCALING_FACTOR, x = SCALING_FACTORX, y = SCALING_FACTORY, z = SCALING_FACTORZ;
  if (!read_float(w[3], f) || !read_float(w[4], x) || !read_float(w[5], y) || !read_float(w[6], z)) return true;
  SCALING_FACTOR = f;
  SCALING_FACTORX = x, SCALING_FACTORY = y, SCALING_FACTORZ = z;
  ReadInt(w[8], tag_preserve2);
  ReadInt(w[9], tag_preserve3);
  const bool shift = GeneratorShiftHeld && GeneratorShiftHeld();
  FullSceneScaling(c.scene, c.scene.RenderApi, SCALING_FACTOR, SCALING_FACTORX, SCALING_FACTORY, SCALING_FACTORZ,
                   tag_preserve2, tag_preserve3, shift);
  return true;
}
