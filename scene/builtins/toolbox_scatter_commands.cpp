// The interpreter's words for the scatter generators, the fur and the
// model copies in place of selected faces.
#include <cstdlib>
#include <cstring>

#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/plume.h"
#include "mesh/toolbox/replicate.h"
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

// The impostor forms: "<word> BANK slot w3 w4 density split seed" (the
// words counted from the command word as 0).
bool bank_impostors(EditCall& c, int mode, int noUnder) {
  const EditWords& w = c.w;
  if (!w.is(2, "BANK")) return false;
  const int slot = word_int(w, 3, -1);
  CObject3D* model = slot >= 0 && slot < OBJECT_BANKS ? Bank_Object[slot] : nullptr;
  if (model)
    CreateImpostors(c.scene, model, word_int(w, 4, 0), word_int(w, 5, 0), word_int(w, 6, 0), word_int(w, 7, 0), 1, 1,
                    word_int(w, 8, 0), noUnder, mode);
  return true;
}

void grass(EditCall& c, int noUnder) {
  const EditWords& w = c.w;
  CreateGrass(c.scene, word_int(w, 2, 0), word_int(w, 3, 0), word_int(w, 4, 0), word_int(w, 5, 0), word_int(w, 6, 0),
              word_int(w, 7, 0), word_int(w, 8, 0), word_int(w, 9, 0), noUnder);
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

bool ScatterCommands(EditCall& c) {
  const EditWords& w = c.w;
  if (w.is(1, "IMPOSTORSNOUNDER") || w.is(1, "IMPOSTORS")) {
    const int noUnder = w.is(1, "IMPOSTORSNOUNDER") ? 1 : 0;
    if (!bank_impostors(c, 0, noUnder)) grass(c, noUnder);
    return true;
  }
  if (w.is(1, "VERTICALIMPOSTORSNOUNDER") || w.is(1, "VERTICALIMPOSTORS"))
    return bank_impostors(c, 1, w.is(1, "VERTICALIMPOSTORSNOUNDER") ? 1 : 0);
  if (w.is(1, "VERTICALSINGLEIMPOSTORSNOUNDER") || w.is(1, "VERTICALSINGLEIMPOSTORS"))
    return bank_impostors(c, 666, w.is(1, "VERTICALSINGLEIMPOSTORSNOUNDER") ? 1 : 0);
  if (w.is(1, "PLUME") || w.is(1, "PLUME4")) {
    plumes(c, w.is(1, "PLUME4"));
    return true;
  }
  if (w.is(1, "INSIDE") && w.is(2, "REPLICATE")) {
    if (TOGGLE_SELECTION == 0)
      if (CObject3D* o = CurrentObject(c.scene)) ReplaceLeavesByReplicate(o, ReplicateAdded, w.is(3, "ORIENTED") ? 0 : 1);
    return true;
  }
  return false;
}
