// The toolbox frame: the model and append steps of the generators, the
// generation origin, the removal of the current object and the
// under-object test.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mesh/object3d.h"
#include "mesh/toolbox/boxes.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/builtins/toolbox/toolbox.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/release_steps.h"
#include "scene/splat_sort.h"

CVector LOCAL_CREATE_OBJECT = {0, 0, 0};
int32_t BANK_OBJ_NUMBER = 0;

namespace {

constexpr float kBoxStart = 10000.0f;
constexpr float kGeneratedZoom = 10.0f;

int world_count(const QOR& s) { return std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS); }
int added_count(const QOR& s) { return std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS); }

// The world-space box of o from its transformed positions.
void refresh_world_box(CObject3D* o) {
  o->Calculate();
  o->XMin = o->YMin = o->ZMin = kBoxStart;
  o->XMax = o->YMax = o->ZMax = -kBoxStart;
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Calc;
    GrowBox(o, p);
  }
}

CVector anchored(const CObject3D* o) {
  const float h = float(PGEdit[2] / 2);
  switch (PGEdit[6]) {
    case 0: return o->Coo;
    case 1: return {o->Coo.x, o->YMax - h, o->Coo.z};
    case 2: return {o->Coo.x, o->YMin + h, o->Coo.z};
    default: return {0, 0, 0};
  }
}

CVector origin_of(CObject3D* const* table, int count, int current, bool refresh) {
  CVector R{0, 0, 0};
  if (current >= 0 && current < count && table[current]) {
    if (refresh) refresh_world_box(table[current]);
    R = anchored(table[current]);
  }
  return R + LOCAL_CREATE_OBJECT;
}

void destroy(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

}  // namespace

GeneratorModel::~GeneratorModel() {
  if (owned) destroy(mesh);
}

CVector ProcessGenerateParametersWorld(QOR& s) {
  return origin_of(s.WorldObjects, world_count(s), s.SelectedObject, true);
}

CVector ProcessGenerateParametersAdded(QOR& s) {
  if (TOGGLE_ADDED != 1) return LOCAL_CREATE_OBJECT;
  return origin_of(s.AddedObjects, added_count(s), s.SelectedObject, true);
}

CVector ProcessGenerateParameters(QOR& s) {
  return TOGGLE_ADDED ? ProcessGenerateParametersAdded(s) : ProcessGenerateParametersWorld(s);
}

CObject3D* GeneratorModelCandidate(QOR& s, std::string* why) {
  const auto refused = [why](const std::string& reason) -> CObject3D* {
    if (why) *why = reason;
    return nullptr;
  };
  CObject3D* candidate = nullptr;
  bool removes = false;
  const std::string bank = "bank " + std::to_string(BANK_OBJ_NUMBER);
  if (BANK_OBJ_NUMBER >= 0) {
    if (BANK_OBJ_NUMBER >= OBJECT_BANKS)
      return refused("there is no " + bank + " (banks 0 to 3; -1 copies the current object)");
    candidate = Bank_Object[BANK_OBJ_NUMBER];
    if (!candidate) return refused(bank + " is empty (GETBANK fills it; -1 copies the current object)");
  } else {
    // The added table only when TOGGLE_ADDED is exactly 1.
    const bool added = TOGGLE_ADDED == 1;
    const int n = added ? added_count(s) : world_count(s);
    const int i = s.SelectedObject;
    candidate = i >= 0 && i < n ? (added ? s.AddedObjects[i] : s.WorldObjects[i]) : nullptr;
    removes = !added;  // a removed world object frees a world slot
  }
  if (!candidate) return refused("there is no current object to copy");
  if (world_count(s) - (removes ? 1 : 0) >= QOR_MAX_OBJECTS) return refused(WORLD_TABLE_FULL);
  return candidate;
}

bool TakeGeneratorModel(QOR& s, GeneratorModel& model, const std::function<bool(const CObject3D&)>& accept) {
  CObject3D* candidate = GeneratorModelCandidate(s);
  if (!candidate) return false;
  candidate->awake();
  if (accept && !accept(*candidate)) return false;
  if (BANK_OBJ_NUMBER >= 0) {
    model.mesh = candidate;
    model.owned = false;
    model.fromBank = true;
    return true;
  }
  model.mesh = candidate->Duplicate2();
  if (!model.mesh) return false;
  model.owned = true;
  model.fromBank = false;
  if (TOGGLE_ADDED == 1) DeleteAddedSelected(s);
  else DeleteWorldSelected(s);
  return true;
}

CObject3D* AppendGenerated(QOR& s, CObject3D* model, const char* name, bool shift,
                           const std::function<void(CObject3D&)>& place) {
  if (!model || world_count(s) >= QOR_MAX_OBJECTS) return nullptr;
  CObject3D* o = model->Duplicate2();
  if (!o) return nullptr;
  if (shift) o->SetRefTexture();
  std::strncpy(o->Name, name, sizeof o->Name - 1);
  o->Name[sizeof o->Name - 1] = '\0';
  if (place) place(*o);
  o->nGroup = CurrentSceneGroup;
  o->Modified = 1;
  if (!AppendCurrentWorldObject(s, o)) {
    destroy(o);
    return nullptr;
  }
  s.CameraZoom = kGeneratedZoom;
  return o;
}

bool Starring(QOR& s, int, const CVector& p) {
  const int n = added_count(s);
  for (int j = 0; j < n; j++) {
    const CObject3D* o = s.AddedObjects[j];
    if (!o || std::strncmp(o->Name, "NAV", 3) == 0 || std::strncmp(o->Name, "TAG", 3) == 0) continue;
    if (o->XMin < p.x && p.x < o->XMax && o->ZMin < p.z && p.z < o->ZMax) return true;
  }
  return false;
}
