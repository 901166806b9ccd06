// The texture, mapping, face marking and reflection commands: face texture
// numbers (TEXTURE, TEXTUREENV, FACES TEXTURE, FACES TEXTURE GROUND), the
// reflection slots and planes of world objects (REFLECT, REFLECTALL,
// FACES SETREFLECT, FACES SETWATERREFLECT), the MAPPER projections and map
// transforms, and the rule-based face selections (SETTAG15, SETTAG110,
// SETTAGNORMALRADIUS, SETTAGALPHA, FACES SETTAGTEX, FACES SETREF,
// FACES SETTEXREF).
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "foundation/random.h"
#include "mesh/editing/mapping_relax.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/mapping_groups.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_transforms.h"
#include "scene/edit/edit_words.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/texture_tools.h"

namespace {

using edit_words::Float;

constexpr int kFlags = int(sizeof WorldObjectSelected);
constexpr float kWorldMapScale = 0.5f;
constexpr float kDownward = -0.5f;
constexpr float kRadialCos = 0.9f;

int table_count(const QOR& s, bool added) {
  return std::clamp(added ? s.nbAddedObjects : s.nbWorldObjects, 0, std::min(QOR_MAX_OBJECTS, kFlags));
}

CObject3D* current_world(QOR& s) {
  const int i = s.SelectedObject;
  return i >= 0 && i < table_count(s, false) ? s.WorldObjects[i] : nullptr;
}

// The mapping walk: each selected object of the active table, marked, or
// the current object, marked.
void each_mapped(QOR& s, const std::function<void(CObject3D*)>& f) {
  ForEachTarget(s, [&f](CObject3D* o) {
    f(o);
    o->Modified = 1;
  });
}

// Texture numbers are stored in 16 bits: the low 16 bits of the number,
// as the face field holds them. Only numbers of the scene's texture slots
// are taken.
bool texture_number(const char* word, int& t) {
  if (!ReadInt(word, t)) return false;
  return t >= 0 && t < QOR_TEXTURE_SLOTS;
}

void set_textures(EditCall& c, bool second) {
  int t = 0;
  if (Refused(c, MissingNumber(c.w, c.w[1], 2, 2, "the texture number", true))) return;
  if (!texture_number(c.w[2], t))
    return RefuseLine(c.line, ("there is no texture slot " + std::to_string(t) + " (the slots are 0 to " +
                               std::to_string(QOR_TEXTURE_SLOTS - 1) + ")")
                                  .c_str());
  ForEachTarget(c.scene, [t, second](CObject3D* o) {
    for (int f = 0; f < o->nFaces; f++) (second ? o->Faces[f].nT2 : o->Faces[f].nT) = short(t);
  });
}

void reflect(QOR& s, const EditWords& w, bool all) {
  if (TOGGLE_ADDED) return;
  CObject3D* o = current_world(s);
  if (!o) return;
  int slot = 0, mode = 0, k = all ? 2 : 3;
  float factor = 0.01f;
  if (!all) ReadInt(w[2], slot);
  ReadInt(w[k], mode);
  Float(w[k + 1], factor);
  if (all) {
    std::fill(std::begin(o->ReflectionMode), std::end(o->ReflectionMode), mode);
    std::fill(std::begin(o->ReflectionFactor), std::end(o->ReflectionFactor), factor);
  } else if (slot >= 0 && slot < MESH_MAX_PLANES) {
    o->ReflectionMode[slot] = mode;
    o->ReflectionFactor[slot] = factor;
  }
}

using MapFn = void (*)(CObject3D*);

// The MAPPER words in their dispatch order, with whether they end the line.
struct MapWord {
  const char* w2;
  const char* w3;  // null: any
  MapFn apply;
  bool ends;
};

void scale_y_half(CObject3D* o) {
  o->MappingScale(1.0f, 0.5f);
  for (int v = 0; v < o->nVertices; v++)
    if (o->Vertices[v].tag) o->Vertices[v].Map.y += 0.5f;
}

void paradize_heavenly(CObject3D* o) { MappingParadize2(o); }

const MapWord kBeforeRandomize[] = {
    {"SPHERICAL", nullptr, [](CObject3D* o) { o->SphericalMapping(); }, true},
    {"CYLINDRICAL", nullptr, [](CObject3D* o) { o->CylindricalMapping(); }, true},
    {"CYLINDRICALORTHO", nullptr, [](CObject3D* o) { o->CylindricalMappingOrtho(); }, true},
};

const MapWord kAfterRandomize[] = {
    {"CLOSE", "RADIAL", [](CObject3D* o) { o->PlanarMappingCloseRadial(); }, true},
    {"PLANAR", "RADIAL", [](CObject3D* o) { o->PlanarMappingRadial(); }, true},
    {"CLOSE", nullptr, [](CObject3D* o) { o->PlanarMappingClose(); }, false},
    {"PLANAR", nullptr, [](CObject3D* o) { o->PlanarMapping(); }, false},
    {"XY", nullptr, [](CObject3D* o) { o->MappingBoundsFixed(0); }, true},
    {"YZ", nullptr, [](CObject3D* o) { o->MappingBoundsFixed(1); }, true},
    {"XZ", nullptr, [](CObject3D* o) { o->MappingBoundsFixed(2); }, true},
    {"INVERTX", nullptr, [](CObject3D* o) { o->InvertXMap(); }, true},
    {"INVERTY", nullptr, [](CObject3D* o) { o->InvertYMap(); }, true},
    {"INVERTLOCALX", nullptr, [](CObject3D* o) { o->InvertXMapL(); }, true},
    {"INVERTLOCALY", nullptr, [](CObject3D* o) { o->InvertYMapL(); }, true},
    {"ROTATELEFT90", nullptr, [](CObject3D* o) { o->RotateLeftMap(); }, true},
    {"ROTATERIGHT90", nullptr, [](CObject3D* o) { o->RotateRightMap(); }, true},
    {"ROTATELOCALLEFT90", nullptr, [](CObject3D* o) { o->RotateLeftMapL(); }, true},
    {"ROTATELOCALRIGHT90", nullptr, [](CObject3D* o) { o->RotateRightMapL(); }, true},
    {"ROTATELOCALLEFT45", nullptr, [](CObject3D* o) { o->RotateMapL(45.0f); }, true},
    {"ROTATELOCALRIGHT45", nullptr, [](CObject3D* o) { o->RotateMapL(-45.0f); }, true},
    {"SCALE2", nullptr, [](CObject3D* o) { o->MappingScale(2.0f, 2.0f); }, true},
    {"SCALE4", nullptr, [](CObject3D* o) { o->MappingScale(4.0f, 4.0f); }, true},
    {"SCALE8", nullptr, [](CObject3D* o) { o->MappingScale(8.0f, 8.0f); }, true},
    {"SCALEDIV2", nullptr, [](CObject3D* o) { o->MappingScale(0.5f, 0.5f); }, true},
    {"SCALEYDIV2", nullptr, [](CObject3D* o) { o->MappingScale(1.0f, 0.5f); }, true},
    {"SCALEYDIV2ANDHALF", nullptr, scale_y_half, true},
    {"SCALEY2", nullptr, [](CObject3D* o) { o->MappingScale(1.0f, 2.0f); }, true},
    {"PARADIZE", "HEAVENLY", paradize_heavenly, true},
    {"PARADIZE", nullptr, [](CObject3D* o) { MappingParadize(o); }, true},
    {"BOUND", "ORTHO", [](CObject3D* o) { o->PlanarMappingBoundOrtho(); }, true},
    {"BOUND", nullptr, [](CObject3D* o) { o->PlanarMappingBound(); }, true},
};

// The first word of the table that matches: 1 ended, 0 ran on, -1 none.
template <size_t N>
int map_table(QOR& s, const EditWords& w, const MapWord (&table)[N]) {
  for (const MapWord& m : table) {
    if (!w.is(2, m.w2) || (m.w3 && !w.is(3, m.w3))) continue;
    each_mapped(s, m.apply);
    return m.ends ? 1 : 0;
  }
  return -1;
}

// MAPPER THIS / AUTOMATIC: the world mapping of the current world or added
// object, or of every selected world object.
void map_this(QOR& s, bool mark) {
  const bool added = TOGGLE_ADDED != 0;
  if (TOGGLE_SELECTION) {
    if (added) return;
    for (int i = 0; i < table_count(s, false); i++)
      if (WorldObjectSelected[i] && s.WorldObjects[i]) {
        WorldMapperSingle(i, kWorldMapScale);
        if (mark) s.WorldObjects[i]->Modified = 1;
      }
    return;
  }
  const int i = s.SelectedObject;
  if (i < 0 || i >= table_count(s, added)) return;
  CObject3D* o = added ? s.AddedObjects[i] : s.WorldObjects[i];
  if (!o) return;
  added ? WorldMapperSingleA(i, kWorldMapScale) : WorldMapperSingle(i, kWorldMapScale);
  if (mark) o->Modified = 1;
}

// MAPPER: true when the line ended; `continued` for the forms that run on.
bool mapper(EditCall& c) {
  QOR& s = c.scene;
  const EditWords& w = c.w;
  if (w.is(2, "ALL")) return WorldMapper(kWorldMapScale), c.continued = true, false;
  if (w.is(2, "THIS")) return map_this(s, false), c.continued = true, false;
  int r = map_table(s, w, kBeforeRandomize);
  if (r < 0) r = map_table(s, w, kAfterRandomize);
  if (r >= 0) {
    if (r == 0) c.continued = true;
    return r == 1;
  }
  if (w.is(2, "AUTOMATIC")) return map_this(s, true), true;
  c.continued = true;  // an unknown word: no effect
  return false;
}

// ---- face selections ----

// The rule selections work on the current object alone, without multiple
// selection.
CObject3D* rule_target(QOR& s) {
  if (TOGGLE_SELECTION || (s.nbWorldObjects <= 0 && s.nbAddedObjects <= 0)) return nullptr;
  return CurrentObject(s);
}

void random_part(CObject3D* o, const EditWords& w, int m) {
  int start = pos_RAND;
  ReadInt(w[2], start);
  pos_RAND = start;
  const int n = std::max(o->nFaces, 0);
  std::vector<int> list(static_cast<size_t>(n)), out(static_cast<size_t>(n));
  for (int k = 0; k < n; k++) list[size_t(k)] = k;
  for (int k = 0, left = n; k < n; k++, left--) {
    const int j = DudedIzov::alea() % left;
    out[size_t(k)] = list[size_t(j)];
    list[size_t(j)] = list[size_t(left - 1)];
  }
  for (int a = 0; a < n; a++)
    for (int b = 0; b < n; b++)
      if ((DudedIzov::alea() & 0xFF) > 128) std::swap(out[size_t(a)], out[size_t(b)]);
  for (int f = 0; f < n; f++) o->Faces[f].tag2 = 0;
  if (n >= m)
    for (int k = 0; k < n / m; k++) o->Faces[out[size_t(k)]].tag2 = 1;
  o->Modified = 1;
}

void normal_radius(QOR& s, CObject3D* o) {
  const float sign = TOGGLE_ADDED ? 1.0f : (o->Status > 0 ? -1.0f : 1.0f);
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    F.tag2 = 0;
    CVector m = (F.v0->Stok + F.v1->Stok + F.v2->Stok) * 0.33333334f;
    m.Normalise();
    if (((m.x * F.Norm.x + m.y * F.Norm.y + m.z * F.Norm.z) * sign) > kRadialCos) F.tag2 = 1;
  }
  (void)s;
  o->Modified = 1;
}

void alpha_faces(CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    const bool hole = F.nT >= 0 && F.nT < QOR_TEXTURE_SLOTS && AlphaTest(F.nT, F.v0->Map, F.v1->Map, F.v2->Map);
    F.tag2 = hole ? 1 : 0;
  }
  o->Modified = 1;
}

// ---- reflection planes ----

// The slot's opacity, and its texture rebuilt with it; false for a slot
// outside the table.
bool set_opacity(QOR& s, const EditWords& w) {
  int slot = -1, a = 0;
  if (!ReadInt(w[3], slot) || !ReadInt(w[4], a) || slot < 0 || slot >= QOR_TEXTURE_SLOTS) return false;
  InfoTexture& t = s.Textures[slot];
  t.opacity = uint8_t(a);
  const int k = t.powerFactors;
  GetTextureScene(&s, slot, t.opacity, t.powerType, k & 15, (k >> 4) & 15, (k >> 8) & 15);
  return true;
}

CPlane plane_of(CObject3D* o, const CFace& f) {
  const CVector n = f.NormCalc, p = f.v0->Calc;
  CPlane P;
  P.Init(n.x, n.y, n.z, -(n.x * p.x + n.y * p.y + n.z * p.z));
  return P;
  (void)o;
}

// Stores a plane after the object's planes while there is room; the count
// is the number of planes written.
void add_plane(CObject3D* o, const CPlane& p) {
  const int n = std::clamp(o->nPlanes, 0, MESH_MAX_PLANES);
  if (n >= MESH_MAX_PLANES) return;
  o->Planes[n] = p;
  o->nPlanes = n + 1;
  o->Modified = 1;
}

void mark_all(CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].flag = 1;
}

void water_reflect(QOR& s, const EditWords& w) {
  CObject3D* A = current_world(s);
  if (!A || A->nFaces <= 0) return;
  if (!set_opacity(s, w)) return;
  A->Calculate();
  mark_all(A);
  const CPlane p = plane_of(A, A->Faces[A->nFaces - 1]);
  add_plane(A, p);
  for (int i = 0; i < table_count(s, false); i++) {
    CObject3D* o = s.WorldObjects[i];
    if (!o || (TOGGLE_SELECTION == 1 && !WorldObjectSelected[i])) continue;
    if (o != A) add_plane(o, p);
    o->Modified = 1;
    mark_all(o);
  }
}

void set_reflect(QOR& s, const EditWords& w) {
  CObject3D* A = current_world(s);
  if (!A) return;
  int last = -1;
  for (int f = 0; f < A->nFaces; f++)
    if (A->Faces[f].tag2 == 1) last = f;
  if (last < 0 || !set_opacity(s, w)) return;
  A->Calculate();
  for (int f = 0; f < A->nFaces; f++)
    if (A->Faces[f].tag2 == 1) A->Faces[f].flag = 1;
  add_plane(A, plane_of(A, A->Faces[last]));
}

void texture_ground(QOR& s, const EditWords& w) {
  int t = 0;
  if (!texture_number(w[4], t)) return;
  const auto ground = [t](CObject3D* o, bool second) {
    o->Calculate();
    for (int f = 0; f < o->nFaces; f++)
      if (o->Faces[f].Norm.y < kDownward) (second ? o->Faces[f].nT2 : o->Faces[f].nT) = short(t);
  };
  const bool added = TOGGLE_ADDED == 1;
  if (TOGGLE_SELECTION) {
    if (TOGGLE_ADDED != 0 && !added) return;
    CObject3D** table = added ? s.AddedObjects : s.WorldObjects;
    for (int i = 0; i < table_count(s, added); i++)
      if (WorldObjectSelected[i] && table[i]) table[i]->Modified = 1, ground(table[i], true);
    return;
  }
  const int i = s.SelectedObject;
  CObject3D** table = added ? s.AddedObjects : s.WorldObjects;
  if (i >= 0 && i < table_count(s, added) && table[i]) ground(table[i], false);
}

bool faces(EditCall& c) {
  QOR& s = c.scene;
  const EditWords& w = c.w;
  if (w.is(2, "SETTEXREF")) {
    int t = 0;
    ReadInt(w[3], t);
    for (bool added : {false, true}) {
      CObject3D** table = added ? s.AddedObjects : s.WorldObjects;
      for (int i = 0; i < table_count(s, added); i++) {
        CObject3D* o = table[i];
        if (!o) continue;
        o->Modified = 1;
        for (int f = 0; f < o->nFaces; f++)
          if (o->Faces[f].nT == short(t)) o->Faces[f].flag = 1;
      }
    }
    return true;
  }
  if (w.is(2, "SETTAGTEX")) {
    int t = 0;
    ReadInt(w[3], t);
    if (CObject3D* o = CurrentObject(s)) {
      o->Modified = 1;
      for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = o->Faces[f].nT == short(t) ? 1 : 0;
    }
    return true;
  }
  if (w.is(2, "SETWATERREFLECT")) return water_reflect(s, w), true;
  if (w.is(2, "SETREFLECT")) return set_reflect(s, w), true;
  if (w.is(2, "SETREF")) {
    if (CObject3D* o = CurrentObject(s)) {
      for (int f = 0; f < o->nFaces; f++)
        if (o->Faces[f].tag2 == 1) o->Faces[f].flag = 1;
      o->Modified = 1;
    }
    return true;
  }
  if (w.is(2, "TEXTURE") && w.is(3, "GROUND")) return texture_ground(s, w), true;
  if (w.is(2, "TEXTURE")) {
    int t = 0;
    CObject3D* o = CurrentObject(s);
    if (!TOGGLE_SELECTION && o && texture_number(w[3], t))
      for (int f = 0; f < o->nFaces; f++)
        if (o->Faces[f].tag2) o->Faces[f].nT = short(t);
    return true;
  }
  return false;
}

}  // namespace

// MAPPER up to the RANDOMIZE words (which the refinement commands take),
// then the rest of it after them.
bool TextureCommands(EditCall& c) {
  QOR& s = c.scene;
  const EditWords& w = c.w;
  if (w.is(1, "TEXTURE")) return set_textures(c, false), true;
  if (w.is(1, "TEXTUREENV")) return set_textures(c, true), true;
  if (w.is(1, "REFLECTALL")) return reflect(s, w, true), true;
  if (w.is(1, "REFLECT")) return reflect(s, w, false), true;
  if (w.is(1, "MAPPER")) return mapper(c);
  if (w.is(1, "MAPPING") && w.is(2, "BOUND")) {
    int plane = 0;
    ReadInt(w[3], plane);
    each_mapped(s, [plane](CObject3D* o) { o->MappingBoundsFixed(plane); });
    return true;
  }
  if (w.is(1, "SETTAG15") || w.is(1, "SETTAG110") || w.is(1, "SETTAGNORMALRADIUS") || w.is(1, "SETTAGALPHA")) {
    if (CObject3D* o = rule_target(s)) {
      if (w.is(1, "SETTAG15")) random_part(o, w, 5);
      else if (w.is(1, "SETTAG110")) random_part(o, w, 10);
      else if (w.is(1, "SETTAGNORMALRADIUS")) normal_radius(s, o);
      else alpha_faces(o);
    }
    c.continued = true;
    return false;
  }
  if (w.is(1, "FACES")) return faces(c);
  return false;
}
