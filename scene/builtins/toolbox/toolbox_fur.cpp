// Fur: feathers planted over the current world object's faces, merged into
// one added object.
#include <cstdint>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/random.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/grass_mesh.h"
#include "mesh/toolbox/plume.h"
#include "scene/builtins/toolbox/toolbox_scatter.h"
#include "scene/classQOR.h"

namespace {
constexpr int kFurParameter = 2;
}

void CreatePlumes(QOR* s, CObject3D* feather, CVector direction, int, int, int density, int, int texture) {
  if (!s || !feather) return;
  const int i = s->SelectedObject;
  if (i < 0 || i >= s->nbWorldObjects || i >= QOR_MAX_OBJECTS || !s->WorldObjects[i]) return;
  if (s->nbAddedObjects >= QOR_MAX_OBJECTS) return;
  RefreshAddedBoxes(*s);
  for (int k = 0; k < s->nbWorldObjects && k < QOR_MAX_OBJECTS; k++)
    if (s->WorldObjects[k]) s->WorldObjects[k]->Calculate();
  CObject3D* ground = s->WorldObjects[i];
  ScatterWalk walk;
  walk.factors[0] = float(density) * 0.0015f;
  walk.flipOnStateZero = false;
  walk.limit = ScatterMostPlacements(feather->nFaces);
  std::vector<ScatterRecord> records;
  if (!ScatterOnFaces(*ground, walk, records)) return SayScatterTooLarge("PLUME", feather->nFaces);
  const int64_t nv = int64_t(feather->nVertices) * int64_t(records.size());
  const int64_t nf = int64_t(feather->nFaces) * int64_t(records.size());
  if (nv > INT32_MAX || nf > INT32_MAX) return;
  CGenerator gen{int(nv), int(nf)};
  for (const ScatterRecord& r : records) {
    for (int k = 0; k < 3; k++) DudedIzov::alea();
    const float angle = float(DudedIzov::alea() % 10000) * -0.000031415926f;
    CMatrix M;
    if (PlumeMatrix(r.position, r.normal, direction, angle, M)) gen.AddMatrix(feather, M);
  }
  CObject3D* mesh = gen.pResObjet();
  mesh->Coo = mesh->BoundingCentered();
  mesh->Rot = CVector{0, 0, 0};
  mesh->CalculateNormals(-1);
  mesh->SetTexture(texture);
  naming(mesh->Name, "FUR");
  mesh->Modified = 1;
  CObject3D* copy = mesh->Duplicate2();
  if (!AppendToolboxAdded(*s, copy, kFurParameter)) ToolboxDisposeObject(copy);
  ToolboxDisposeObject(mesh);
}
