// The interpreter's fur words.
#include <cstdlib>
#include <cstring>

#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/plume.h"
#include "scene/anim_paths.h"
#include "scene/builtins/edit_command.h"
#include "scene/builtins/toolbox_scatter.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/preview_buffers.h"

namespace {

int word_int(const EditWords& w, int k, int fallback) {
  int v = fallback;
  ReadInt(w[k], v);
  return v;
}

float word_float(const EditWords& w, int k, float fallback) {
  char* end = nullptr;
  const float v = std::strtof(w[k], &end);
  return end == w[k] ? fallback : v;
}

void turn(CObject3D* o, float x, float y) {
  CMatrix M;
  M.Id();
  M.RotationDegre(x, y, 0);
  o->Apply(M, M);
}

// "PLUME dx dy dz texture dens dens2 density hazard seed", and "PLUME4"
// with four plantings.
void plumes(EditCall& c, bool four) {
  const EditWords& w = c.w;
  QOR& s = c.scene;
  furdir = CVector{word_float(w, 2, furdir.x), word_float(w, 3, furdir.y), word_float(w, 4, furdir.z)};
  const int texture = word_int(w, 5, 0);
  int32_t* settings[5] = {&furdens, &furdens2, &furdensity, &furhazard, &furseed};
  for (int k = 0; k < 5; k++) ReadInt(w[6 + k], *settings[k]);
  const int i = s.SelectedObject;
  if (i < 0 || i >= s.nbWorldObjects || i >= QOR_MAX_OBJECTS || !s.WorldObjects[i]) return;
  const float R = s.WorldObjects[i]->CalculateRadius();
  CObject3D* feather = Plume(0.001f * R * float(furhazard), 0.000714286f * R * float(furseed));
  const auto plant = [&](const CVector& d) { CreatePlumes(&s, feather, d, furdens, furdens2, furdensity, 0, texture); };
  if (!four) {
    plant(furdir);
  } else {
    CVector B;
    B.Base(furdir, 1);
    turn(feather, 90, 0);
    plant(B);
    plant(B * -1.0f);
    turn(feather, 0, 90);
    plant(furdir);
    plant(furdir * -1.0f);
  }
  ToolboxDisposeObject(feather);
}

}  // namespace

// The fur words; the impostor, grass and in-place copy words go through
// the generator and shape-tool words, which call the same toolbox.
bool ScatterCommands(EditCall& c) {
  const EditWords& w = c.w;
  if (w.is(1, "PLUME") || w.is(1, "PLUME4")) {
    plumes(c, w.is(1, "PLUME4"));
    return true;
  }
  return false;
}
