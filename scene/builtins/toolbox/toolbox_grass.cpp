// The grass and impostor scatter over the current world object, with the
// shared box refresh, quadtree split and append.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/log.h"
#include "foundation/matrix.h"
#include "foundation/random.h"
#include "foundation/textbuf.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_tag_reset.h"
#include "mesh/toolbox/boxes.h"
#include "mesh/toolbox/small.h"
#include "mesh/toolbox/grass_mesh.h"
#include "mesh/toolbox/xz_grid.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/builtins/toolbox/toolbox.h"
#include "scene/builtins/toolbox/toolbox_scatter.h"
#include "scene/classQOR.h"

namespace {

constexpr float kBoxStart = 10000000.0f;
constexpr float kGeneratedZoom = 10.0f;
constexpr int kGrassParameter = 10;
constexpr int kImpostorParameter = 2;
constexpr int kSingleImpostors = 666;
constexpr int kAttributeTextSize = 128;


int added_count(const QOR& s) { return s.nbAddedObjects < 0 ? 0 : s.nbAddedObjects > QOR_MAX_OBJECTS ? QOR_MAX_OBJECTS : s.nbAddedObjects; }

// The ground: the world object at the current index, whatever table is
// active; null when there is none.
CObject3D* ground_of(QOR& s) {
  const int i = s.SelectedObject;
  if (i < 0 || i >= s.nbWorldObjects || i >= QOR_MAX_OBJECTS) return nullptr;
  return s.WorldObjects[i];
}

void restart_random(int seed) {
  pos_RAND = 0;
  for (int i = 0; i < seed; i++) DudedIzov::alea();
}

void generated_current(QOR& s) {
  s.PreviousSelectedObject = s.SelectedObject;
  s.SelectedObject = added_count(s);
  s.CameraZoom = kGeneratedZoom;
  TOGGLE_ADDED = 1;
}

// A leaf of the split: a copy of the mesh appended as "GRASS". False when
// the table is full.
bool append_leaf(QOR& s, CObject3D* mesh) {
  CObject3D* o = mesh->Duplicate2();
  naming(o->Name, "GRASS");
  if (AppendToolboxAdded(s, o, kGrassParameter)) return true;
  ToolboxDisposeObject(o);
  return false;
}

// The quadtree split with groups of `group` faces, on an explicit stack so
// that a deep split cannot overflow the call stack; the order of appends is
// that of the depth-first recursion (quadrant 1 first).
void split_mesh(QOR& s, int depth, int maxDepth, CObject3D* mesh, int group) {
  if (!mesh) return;
  if (group < 1) group = 1;
  struct Item {
    int depth;
    CObject3D* mesh;
    bool owned;
  };
  std::vector<Item> stack{{depth, mesh, false}};
  bool full = false;
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    CObject3D* m = it.mesh;
    if (!full) {
      m->Coo = m->Coo + m->BoundingCentered();
      m->Rot = CVector{0, 0, 0};
      if (it.depth < maxDepth && m->nFaces > group) {
        TagQuadrantGroups(m, group);
        CObject3D* parts[4] = {};
        bool whole = false;
        for (int t = 0; t < 4; t++) {
          parts[t] = m->DuplicateSelected2(t + 1);
          if (parts[t]) parts[t]->Coo = m->Coo, parts[t]->Rot = CVector{0, 0, 0};
          if (parts[t] && parts[t]->nFaces == m->nFaces) whole = true;
        }
        for (int t = 3; t >= 0; t--) {
          if (!parts[t]) continue;
          // A quadrant holding every face splits the same way at every
          // level below: it is appended as the deepest level would give it.
          stack.push_back({whole ? maxDepth : it.depth + 1, parts[t], true});
        }
      } else if (m->nFaces > 0) {
        full = !append_leaf(s, m);
      }
    }
    if (it.owned) ToolboxDisposeObject(m);
  }
}

// The under-object test of Starring over a grid of the boxes: the same
// answer, without a pass over every added object per query.
class UnderBoxes {
 public:
  explicit UnderBoxes(QOR& s) : grid_(rects(s)) {}
  bool operator()(const CVector& p) const {
    const int *first, *last;
    grid_.Candidates(p.x, p.z, first, last);
    for (const int* it = first; it != last; it++) {
      const XZRect& r = boxes_[size_t(*it)];
      if (r.minX < p.x && p.x < r.maxX && r.minZ < p.z && p.z < r.maxZ) return true;
    }
    return false;
  }

 private:
  std::vector<XZRect> rects(QOR& s) {
    for (int j = 0; j < added_count(s); j++) {
      const CObject3D* o = s.AddedObjects[j];
      if (!o || std::strncmp(o->Name, "NAV", 3) == 0 || std::strncmp(o->Name, "TAG", 3) == 0) continue;
      boxes_.push_back({o->XMin, o->XMax, o->ZMin, o->ZMax});
    }
    return boxes_;
  }
  std::vector<XZRect> boxes_;
  XZGrid grid_;
};

}  // namespace

void (*ToolboxDisposeObject)(CObject3D* o) = DisposeObject;

bool AppendToolboxAdded(QOR& s, CObject3D* o, int parameter) {
  const int slot = added_count(s);
  if (!o || slot >= QOR_MAX_OBJECTS) return false;
  resetobjecttags(o);
  o->Status = 2;
  o->Attribut = parameter;
  o->CalculateNormals(-1);
  o->nGroup = CurrentSceneGroup;
  o->Modified = 1;
  s.AddedObjects[slot] = o;
  s.nbAddedObjects = slot + 1;
  return true;
}

void RefreshAddedBoxes(QOR& s) {
  const int n = added_count(s);
  for (int j = 0; j < n; j++) {
    CObject3D* o = s.AddedObjects[j];
    if (!o) continue;
    o->XMin = o->YMin = o->ZMin = kBoxStart;
    o->XMax = o->YMax = o->ZMax = -kBoxStart;
    const int r = o->Impostor;
    CObject3D* base = r >= 0 && r < n && r != j ? s.AddedObjects[r] : nullptr;
    if (base) {
      // An instance has its base's shape at its own placement.
      CMatrix M;
      M.Id();
      M.RotationDegre(o->Rot);
      M.Translation(o->Coo);
      for (int v = 0; v < base->nVertices; v++) GrowBox(o, base->Vertices[v].Stok * M);
    } else {
      o->Calculate();
      for (int v = 0; v < o->nVertices; v++) GrowBox(o, o->Vertices[v].Calc);
    }
  }
}

void RecursGrass(QOR& s, int depth, int maxDepth, CObject3D* mesh) { split_mesh(s, depth, maxDepth, mesh, 4); }

void RecursGrassImp(QOR& s, int depth, int maxDepth, CObject3D* mesh, CObject3D* model) {
  split_mesh(s, depth, maxDepth, mesh, model ? model->nFaces : 1);
}

void CreateGrass(QOR& s, int texture, int width, int height, int density, int split, int firstQuad, int secondQuad,
                 int seed, int noUnder) {
  if (texture < 0 || texture >= QOR_TEXTURE_SLOTS || width == 0) return;
  const int W = s.Textures[texture].width, H = s.Textures[texture].height;
  if (W == 0) return;
  CObject3D* ground = ground_of(s);
  if (!ground) return;
  const float aspect = -(float(H) / float(W));
  restart_random(seed);
  RefreshAddedBoxes(s);
  ground->Calculate();
  ScatterWalk walk;
  walk.factors[0] = float(density) * 0.15f;
  walk.factors[1] = 0.40000004f;
  walk.factors[2] = 1.0f / float(width);
  walk.thirdDraw = true;
  walk.flipOnStateZero = true;
  walk.limit = GRASS_MAX_BLADES;
  const UnderBoxes under(s);
  if (!noUnder) {
    walk.faceTest = [&under](const CVector& centroid) { return under(centroid); };
    walk.keep = [seed](bool under, const CVector&, int third) { return !under || third % 1000 > 1000 - seed; };
  }
  std::vector<ScatterRecord> blades;
  if (!ScatterOnFaces(*ground, walk, blades)) return;
  CObject3D* mesh = GrassBladeMesh(blades, texture, width, height, aspect, firstQuad != 0, secondQuad != 0);
  if (!mesh) return;
  generated_current(s);
  if (split > 0) {
    RecursGrass(s, 0, split, mesh);
  } else if (mesh->nFaces > 0) {
    append_leaf(s, mesh);
  }
  ToolboxDisposeObject(mesh);
}

namespace {

// Mode 666: the first record's copy of the model as "BASEIMP%d", then a
// placeholder cube "IMP%d" per further record naming it, while the table
// has room.
void single_impostors(QOR& s, CObject3D* model, const std::vector<ScatterRecord>& records, int seed) {
  int base = -1;
  for (const ScatterRecord& r : records) {
    for (int i = 0; i < 3 + seed; i++) DudedIzov::alea();
    const float angle = float(DudedIzov::alea() % 10000) * 0.00015707963f;
    const int slot = added_count(s);
    if (slot >= QOR_MAX_OBJECTS) return;
    CObject3D* o = nullptr;
    if (base < 0) {
      o = model->Duplicate2();
      qor::str_format(o->Name, sizeof o->Name, "BASEIMP%d", slot);
    } else {
      o = new CObject3D();
      o->Cube(0.5f, 0.5f, 0.5f);
      free(o->AnimString);
      o->AnimString = static_cast<char*>(malloc(kAttributeTextSize));
      qor::str_format(o->AnimString, kAttributeTextSize, "IMPOSTORNAME \"BASEIMP%d\"", base);
      qor::str_format(o->Name, sizeof o->Name, "IMP%d", slot);
    }
    o->Coo = r.position;
    o->Rot = CVector{0, angle * RAD_TO_DEG, 0};
    AppendToolboxAdded(s, o, kImpostorParameter);
    if (base < 0) base = slot;
  }
}

}  // namespace

int64_t ScatterMostPlacements(int faces) { return std::max<int64_t>(1, kGeneratedMostFaces / std::max(1, faces)); }

void SayScatterTooLarge(const char* what, int faces) {
  qor::log("toolbox", qor::LogLevel::Warning,
           "%s refused: more than %lld placements of a model of %d faces would pass %lld faces together (a lower "
           "density makes fewer); nothing is made",
           what, static_cast<long long>(ScatterMostPlacements(faces)), faces,
           static_cast<long long>(kGeneratedMostFaces));
}

void CreateImpostors(QOR& s, CObject3D* model, int, int, int density, int split, int, int, int seed, int noUnder,
                     int mode) {
  if (!model) return;
  model->awake();
  const float R = model->CalculateRadius();
  CObject3D* ground = ground_of(s);
  if (!(R > 0) || !ground) return;
  restart_random(seed);
  RefreshAddedBoxes(s);
  ground->Calculate();
  ScatterWalk walk;
  walk.factors[0] = float(density) * 0.15f;
  walk.factors[1] = 0.01f;
  walk.factors[2] = 1.0f / R;
  walk.thirdDraw = true;
  walk.discardAfter = seed;
  walk.flipOnStateZero = true;
  // The single copies stop at the added table's room; the merged mesh
  // holds a bounded number of faces.
  walk.limit = mode == kSingleImpostors ? kGeneratedMostFaces : ScatterMostPlacements(model->nFaces);
  const bool anyAdded = added_count(s) > 0;
  const UnderBoxes under(s);
  walk.keep = [&under, anyAdded, noUnder](bool, const CVector& place, int third) {
    return !anyAdded || noUnder || third % 1000 == 999 || !under(place);
  };
  std::vector<ScatterRecord> records;
  if (!ScatterOnFaces(*ground, walk, records)) return SayScatterTooLarge("IMPOSTORS", model->nFaces);
  // The model as it is used: turned inside out for the placements when its
  // faces are wound the engine's way, without touching the caller's model.
  CObject3D* work = model->Duplicate2();
  if (model->Status != 0) work->InverseOrientation();
  if (mode == kSingleImpostors) {
    single_impostors(s, work, records, seed);
    ToolboxDisposeObject(work);
    return;
  }
  const int64_t nv = int64_t(model->nVertices) * int64_t(records.size());
  const int64_t nf = int64_t(model->nFaces) * int64_t(records.size());
  if (nv > INT32_MAX || nf > INT32_MAX) {
    ToolboxDisposeObject(work);
    return;
  }
  CGenerator gen{int(nv), int(nf)};
  for (const ScatterRecord& r : records) {
    for (int i = 0; i < 3 + seed; i++) DudedIzov::alea();
    CVector n = r.normal;
    n.Normalise();
    const float angle = float(DudedIzov::alea() % 10000) * 0.00015707963f;
    CMatrix M1, M2;
    M1.Id();
    M1.RotationAngleVecteur(CVector{0, 1, 0}, angle);
    M2.Id();
    if (mode == 0) M2.Orientation_y(r.position, n);
    else M2.Translation(r.position);
    gen.AddMatrix(work, M1 * M2);
  }
  ToolboxDisposeObject(work);
  CObject3D* mesh = gen.pResObjet();
  mesh->Coo = mesh->BoundingCentered();
  mesh->Rot = CVector{0, 0, 0};
  naming(mesh->Name, "GRASS");
  mesh->Modified = 1;
  generated_current(s);
  RecursGrassImp(s, 0, split, mesh, model);
  ToolboxDisposeObject(mesh);
}
