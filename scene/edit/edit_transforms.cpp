// The moves, rotations and inversions of the editing tools and commands,
// the tagged-vertex transforms, the principal axes of a vertex cloud and
// the rebuilding of a texture slot with its coloured twin.
#include "scene/edit/edit_transforms.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "animation/tree.h"
#include "formats/image.h"
#include "formats/jpeg2000.h"
#include "formats/png.h"
#include "mesh/editing/vertex_moves.h"
#include "mesh/object3d.h"
#include "mesh/procedural/vegetal.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "script/runtime/hooks.h"

int32_t TOGGLE_TREEEDIT = 0;
CVector AxisX{1, 0, 0}, AxisY{0, 1, 0}, AxisZ{0, 0, 1};

EditModifiers ReadEditModifiers() {
  EditModifiers m;
  const int* keys = engine_hooks.key_table;
  const int n = engine_hooks.key_count;
  if (!keys) return m;
  const auto held = [keys, n](int k) { return k < n && keys[k] == 1; };
  m.halfStep = held(EDIT_KEY_SHIFT);
  m.bake = held(EDIT_KEY_RETURN);
  m.rightShift = held(EDIT_KEY_RIGHT_SHIFT);
  m.control = held(EDIT_KEY_CONTROL);
  m.worldAxis = EDIT_KEY_WORLD_AXIS < n && keys[EDIT_KEY_WORLD_AXIS] != 0;
  return m;
}

namespace {

constexpr float kDegreesPerRadian = 57.295776f;

// The selected objects of the active table, in number order, with their
// numbers.
template <class F>
void for_each_selected(QOR& s, F f) {
  int n = 0;
  CObject3D** table = ActiveTable(s, &n);
  n = std::min(n, int(sizeof WorldObjectSelected));
  for (int i = 0; i < n; i++)
    if (WorldObjectSelected[i] && table[i]) f(table[i], i);
}

// The rotation about `centre` by m: Id, -centre, m, +centre.
// lo..hi grown by the object's placed vertices (placed anew first).
void grow_placed_box(CObject3D* o, CVector& lo, CVector& hi) {
  o->Calculate();
  for (int v = 0; v < o->nVertices; v++) {
    const CVector& p = o->Vertices[v].Calc;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
}

CMatrix about(const CVector& centre, const CMatrix& turn) {
  CMatrix r;
  r.Id();
  r.Translation(centre * -1.0f);
  r.Mul(turn);
  r.Translation(centre);
  return r;
}

CMatrix turn_degrees(float a, float b, float c) {
  CMatrix m;
  m.Id();
  m.RotationDegre(a, b, c);
  return m;
}

CVector unit(CVector v) {
  v.Normalise();
  return v;
}

// The vegetation entry the vegetation mode edits, or null.
CVegetal* edited_vegetal(QOR& s) {
  const int i = s.SelectedObject;
  return i >= 0 && i < std::clamp(s.nbVegetals, 0, QOR_MAX_OBJECTS) ? s.Vegetals[i][0] : nullptr;
}

// The parent of added object o (the owner of the last link record that
// lists it) and o's link offset in that parent; false without a parent.
bool link_parent(const QOR& s, int o, int& parent, CVector& offset) {
  parent = -1;
  const int records = std::clamp(s.nbLinks, 0, QOR_MAX_LINKS);
  for (int r = 0; r < records; r++)
    for (int c = 0; c < std::clamp<int>(s.Links[r].count, 0, QOR_LINKS_PER_RECORD); c++)
      if (s.Links[r].linked[c] == o) parent = s.Links[r].owner;
  if (parent < 0 || parent >= std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS) || !s.AddedObjects[parent])
    return false;
  offset = CVector{0, 0, 0};
  for (int r = 0; r < records; r++) {
    if (s.Links[r].owner != parent) continue;
    for (int c = 0; c < std::clamp<int>(s.Links[r].count, 0, QOR_LINKS_PER_RECORD); c++)
      if (s.Links[r].linked[c] == o) offset = s.Links[r].offsets[c];
  }
  return true;
}

// Calls f on every added object linked below `root` (each once; the root
// itself is never among them, even when a link leads back to it).
template <class F>
void for_each_linked(QOR& s, int root, F f) {
  for (int j = 0; j < QOR_MAX_OBJECTS; j++) s.AddedLinkMark[j] = 0;
  s.TagAddedLink(0, root);
  const int n = std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
  for (int j = 0; j < n; j++)
    if (j != root && s.AddedLinkMark[j] != 0 && s.AddedObjects[j]) f(s.AddedObjects[j]);
}

// An added object placed anew by m about the pivot: its position and
// Euler angles taken from the pivoted matrix.
void place_about(CObject3D* o, const CVector& pivot, const CMatrix& m) {
  const CMatrix r = CalcMatricePivot(pivot, o, m);
  o->Coo = r.getTranslation();
  float x = 0, y = 0, z = 0;
  r.Eulers(&x, &y, &z);
  o->Rot = CVector{x * kDegreesPerRadian, y * kDegreesPerRadian, z * kDegreesPerRadian};
}

// The group rotation shared by RotSelectedWOs and RotSelectedWOs2: the
// members (world objects with a bone tree left out), the middle of their
// placed box, then the bake or the added angles.
void group_rotation(QOR& s, float a, float b, float c, bool metaballs, bool bake) {
  const bool world = TOGGLE_ADDED == 0;
  const auto member = [&s, world](int i) { return !world || !s.WorldTrees[i]; };
  CVector lo{1e7f, 1e7f, 1e7f}, hi{-1e7f, -1e7f, -1e7f};
  bool any = false;
  for_each_selected(s, [&](CObject3D* o, int i) {
    if (!member(i)) return;
    if (metaballs && world) MetaballCheck(o);
    grow_placed_box(o, lo, hi);
    any = true;
  });
  if (!any) return;
  const CMatrix m = about((lo + hi) * 0.5f, turn_degrees(a, b, c));
  for_each_selected(s, [&](CObject3D* o, int i) {
    if (!member(i)) return;
    o->Modified = 1;
    o->Coo = o->Coo * m;
    if (bake) {
      o->Rot = CVector{0, 0, 0};
      for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Stok = o->Vertices[v].Calc * m - o->Coo;
      o->CalculateNormals(-1);
    } else {
      o->Rot += CVector{a, b, c};
    }
  });
}

void swap_winding(CFace& f) { std::swap(f.n1, f.n2); }

}  // namespace

CObject3D* EditCurrentObject(QOR* scene) { return scene ? CurrentObject(*scene) : nullptr; }

int EditedLight(QOR& s) {
  if (TOGGLE_AMPOULES != 1 || !s.RenderApi) return -1;
  const int i = SelectedLight;
  return i >= 0 && i < std::clamp(s.RenderApi->LightCount, 0, API_LIGHTS) ? i : -1;
}

CTree* EditedTree(QOR& s) {
  const int i = s.SelectedObject;
  return i >= 0 && i < QOR_MAX_OBJECTS ? s.WorldTrees[i] : nullptr;
}

void MetaballCheck(const CObject3D* o) {
  if (o && (o->Status == 666 || o->Status == 667)) CALC_METABALLS = 1;
}

bool TaggedCentre(const CObject3D* o, CVector& centre) {
  CVector sum{0, 0, 0};
  int n = 0;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag) {
      sum += o->Vertices[i].Stok;
      n++;
    }
  if (n == 0) return false;
  centre = sum * (1.0f / float(n));
  return true;
}

bool TransformTaggedVertices(CObject3D* o, const CMatrix& m) {
  bool any = false;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag) {
      o->Vertices[i].Stok = o->Vertices[i].Stok * m;
      any = true;
    }
  return any;
}

// ---------------------------------------------------------------- editor tools

void MoveSelectedWO(QOR& s, const EditModifiers& keys, float dx, float dy, float dz) {
  CVector d{dx, dy, dz};
  if (keys.halfStep) d = d * 0.5f;
  if (TOGGLE_GREEN) {
    if (CVegetal* v = edited_vegetal(s)) v->position += d;
    return;
  }
  if (TOGGLE_AMPOULES == 1) {
    if (const int l = EditedLight(s); l >= 0) s.RenderApi->Lights[l].Position += d;
    return;
  }
  if (TOGGLE_TREEEDIT) {
    if (CTree* t = EditedTree(s)) t->Translate(d.x, d.y, d.z);
    return;
  }
  CObject3D* o = CurrentObject(s);
  if (!o) return;
  MetaballCheck(o);
  o->Coo += d;
  if (TOGGLE_ADDED) for_each_linked(s, s.SelectedObject, [&d](CObject3D* child) { child->Coo += d; });
}

void RotSelectedWO(QOR& s, const EditModifiers& keys, float a, float b, float c) {
  if (TOGGLE_TREEEDIT) {
    if (CTree* t = EditedTree(s)) t->rotation += CVector{a, b, c};
    return;
  }
  CObject3D* o = CurrentObject(s);
  if (!o) return;
  MetaballCheck(o);
  o->Modified = 1;
  if (s.VertexSelectionMode) {
    CVector centre;
    if (TaggedCentre(o, centre)) TransformTaggedVertices(o, about(centre, turn_degrees(a, b, c)));
    return;
  }
  if (!TOGGLE_ADDED) {
    o->Rot += CVector{a, b, c};
    return;
  }
  CVector axis{a, b, c};
  const float angle = axis.Norme();
  if (!(angle > 0)) return;  // no turn (and no axis to normalise)
  axis = axis * (1.0f / angle);
  if (!keys.worldAxis) axis = Rotated(axis, turn_degrees(o->Rot.x, o->Rot.y, o->Rot.z));
  CMatrix m;
  m.Id();
  m.RotationAngleVecteurDegre(axis, -angle);
  CVector pivot = o->Coo;
  int parent = -1;
  CVector offset;
  if (link_parent(s, s.SelectedObject, parent, offset)) {
    const CObject3D* p = s.AddedObjects[parent];
    pivot = p->Coo + Rotated(offset, turn_degrees(p->Rot.x, p->Rot.y, p->Rot.z));
  }
  place_about(o, pivot, m);
  for_each_linked(s, s.SelectedObject, [&](CObject3D* child) { place_about(child, pivot, m); });
}

void RotSelectedWOs(QOR& s, const EditModifiers& keys, float a, float b, float c) {
  group_rotation(s, a, b, c, true, keys.bake);
}

void RotSelectedWOs2(QOR& s, float a, float b, float c) { group_rotation(s, a, b, c, false, false); }

void InvSelectedWO(QOR& s) {
  CObject3D* o = CurrentObject(s);
  if (!o) return;
  o->Modified = 1;
  bool marked = false;
  for (int f = 0; f < o->nFaces && !marked; f++) marked = o->Faces[f].tag2 != 0;
  for (int f = 0; f < o->nFaces; f++)
    if (!marked || o->Faces[f].tag2 != 0) swap_winding(o->Faces[f]);
  o->SetFaces();
  o->CalculateNormals(-1);
}

void InvSelectedWOaa(QOR* scene) {
  if (scene) InvSelectedWO(*scene);
}

void RadialScaleSelectedWO(QOR& s, float, float, float) {
  CObject3D* o = CurrentObject(s);
  if (!o) return;
  o->Modified = 1;
  for (int i = 0; i < o->nVertices; i++) {
    CVector& p = o->Vertices[i].Stok;
    p.y += std::sqrt(p.x * p.x + p.z * p.z);
  }
}

CMatrix CalcMatricePivot(CVector pivot, CObject3D* object, CMatrix m) {
  CMatrix r;
  r.Id();
  r.RotationDegre(object->Rot.x, object->Rot.y, object->Rot.z);
  r.Translation(object->Coo);
  r.Translation(pivot * -1.0f);
  r.Mul(m);
  r.Translation(pivot);
  return r;
}

float basemodulo(float a) { return std::trunc(a * 0.15915494f) * TWO_PI; }
float modulo(float a) { return a - std::trunc(a * 0.15915494f) * TWO_PI; }

// ---------------------------------------------------------------- command-line forms

void script_MoveSelectedWO(QOR* scene, float dx, float dy, float dz) {
  if (!scene || scene->SelectedObject < 0) return;
  QOR& s = *scene;
  const CVector d{dx, dy, dz};
  if (TOGGLE_GREEN) {
    if (CVegetal* v = edited_vegetal(s)) v->position += d;
    return;
  }
  if (TOGGLE_AMPOULES == 1) {
    if (const int l = EditedLight(s); l >= 0) s.RenderApi->Lights[l].Position += d;
    return;
  }
  if (TOGGLE_TREEEDIT) {
    if (CTree* t = EditedTree(s)) t->position += d;
    return;
  }
  CObject3D* o = CurrentObject(s);
  if (!o) return;
  o->Modified = 1;
  o->Coo += d;
}

void script_RotSelectedWO(QOR* scene, int ax, int ay, int az) {
  if (!scene || scene->SelectedObject < 0) return;
  QOR& s = *scene;
  const CVector r{float(ax), float(ay), float(az)};
  if (s.VertexSelectionMode) {
    CObject3D* o = CurrentObject(s);
    if (!o) return;
    CVector centre;
    if (TaggedCentre(o, centre)) TransformTaggedVertices(o, about(centre, turn_degrees(r.x, r.y, r.z)));
    o->Modified = 1;
    return;
  }
  if (TOGGLE_TREEEDIT) {
    if (CTree* t = EditedTree(s)) t->rotation += r;
    return;
  }
  CObject3D* o = CurrentObject(s);
  if (!o) return;
  o->Modified = 1;
  o->Rot += r;
}

void script_RotSelectedWOm(QOR* scene, float ax, float ay, float az) {
  if (!scene) return;
  CVector lo{100000, 100000, 100000}, hi{-100000, -100000, -100000};
  bool any = false;
  for_each_selected(*scene, [&](CObject3D* o, int) {
    grow_placed_box(o, lo, hi);
    any = true;
  });
  if (!any) return;
  const CMatrix m = about((lo + hi) * 0.5f, turn_degrees(ax, ay, az));
  for_each_selected(*scene, [&m](CObject3D* o, int) {
    o->Modified = 1;
    o->Rot = CVector{0, 0, 0};
    o->Coo = o->Coo * m;
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = o->Vertices[i].Calc * m - o->Coo;
    o->CalculateNormals(-1);
  });
}

void script_MoveVertices(CObject3D* o, CVector d) { MoveTaggedQuarter(o, d); }

void script_ScaleVertices(CObject3D* o, CVector axis, float increment, const EditModifiers& keys) {
  if (!o) return;
  const float radius = o->CalculateRadius();
  o->Radius = radius;
  CalculateAxisVertexCloud(o);
  CVector centre;
  if (TaggedCentre(o, centre)) {
    if (std::isnan(centre.x) || std::isnan(centre.y) || std::isnan(centre.z)) return;
    // A mesh of radius 0 has nothing to scale against: factor 1.
    const float f = radius != 0 ? (increment + radius) / radius : 1.0f;
    const auto stretch = [&](CVector& p) { p += axis * (dot(p - centre, axis) * (f - 1)); };
    for (int i = 0; i < o->nVertices; i++)
      if (o->Vertices[i].tag) stretch(o->Vertices[i].Stok);
    const int nKeys = std::clamp(o->nKeys, 0, MESH_MAX_KEYS);
    for (int k = 0; k < nKeys; k++) {
      if (!o->Keys[k] || (keys.halfStep && k != o->Key1)) continue;
      for (int i = 0; i < o->nVertices; i++)
        if (o->Vertices[i].tag) stretch(o->Keys[k][i].Stok);
    }
  }
  o->CalculateNormals(-1);
  o->Modified = 1;
}

void CalculateAxisVertexCloud(CObject3D* o) {
  if (!o) return;
  CVector mean;
  if (!TaggedCentre(o, mean)) return;
  double c[3][3] = {};
  int n = 0;
  for (int i = 0; i < o->nVertices; i++) {
    if (!o->Vertices[i].tag) continue;
    const CVector d = o->Vertices[i].Stok - mean;
    const double p[3] = {d.x, d.y, d.z};
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 3; k++) c[j][k] += p[j] * p[k];
    n++;
  }
  CMatrix cov;
  cov.Id();
  for (int j = 0; j < 3; j++)
    for (int k = 0; k < 3; k++) cov.m[4 * j + k] = float(c[j][k] / n);
  CMatrix e;
  e.Jacobi(cov);
  AxisX = unit(e.row(0));
  AxisY = unit(e.row(1));
  AxisZ = unit(e.row(2));
}

// ---------------------------------------------------------------- texture slots

namespace {

// One channel of the coloured twin: (value / 255) to the mode's power, or
// times the tint, back to a byte (saturated at 255).
uint8_t twin_channel(uint8_t byte, int mode, float tint) {
  const float v = float(byte) * 0.003921569f;
  float r = v;
  switch (mode) {
    case 0: r = v * v * v * v; break;
    case 1: r = v * v * v; break;
    case 2: r = v * v; break;
    case 3: r = v * tint; break;
    default: break;
  }
  return uint8_t(int(std::clamp(r * 255.0f, 0.0f, 255.0f)));
}

}  // namespace

void GetTextureScene(QOR* scene, int slot, int percent, int mode, int r, int g, int b) {
  if (!scene || !TextureSlotOk(slot)) return;
  InfoTexture& t = scene->Textures[slot];
  if (!(t.png && t.pngSize) && !(t.jp2 && t.jp2Size)) return;  // no stored picture
  percent = std::clamp(percent, 0, 100);
  PNG_Opacity = percent * 255 / 100;
  IMAGE_DATAS img;
  // The readers answer 0 when they decoded the picture (and leave a
  // stand-in picture when not, which is dropped).
  const int rc = t.png && t.pngSize ? _READ_PNG_FROM_MEM(t.png, t.pngSize, &img, 6, PNG_Opacity)
                                    : READ_JPEG2000(t.jp2, t.jp2Size, &img, 6, PNG_Opacity);
  if (rc != 0 || !img.data || img.width <= 0 || img.height <= 0 || img.grayscale) {
    free(img.data);
    return;
  }
  const size_t pixels = size_t(img.width) * size_t(img.height);
  if (!img.alpha)
    for (size_t i = 0; i < pixels; i++) img.data[4 * i + 3] = uint8_t(PNG_Opacity & 0xFF);
  free(t.pixels);
  t.pixels = img.data;
  t.width = img.width;
  t.height = img.height;
  t.hasAlpha = img.alpha ? 1 : 0;
  t.opacity = uint8_t(percent);
  t.powerType = uint8_t(mode & 0xFF);
  t.powerFactors = uint16_t((r & 15) + 16 * (g & 15) + 256 * (b & 15));
  C3DAPIBASE* api = scene->RenderApi;
  if (api) {
    api->FreeTexture(slot);
    api->CreateTexture(slot, img.width, img.height, t.pixels, img.width, img.height,
                       percent == 100 && !img.alpha ? 0 : 1);
  }
  uint8_t* twin = static_cast<uint8_t*>(malloc(pixels * 4));
  if (!twin) return;
  const float tint[3] = {float(r), float(g), float(b)};
  for (size_t i = 0; i < pixels; i++) {
    for (int k = 0; k < 3; k++) twin[4 * i + k] = twin_channel(t.pixels[4 * i + k], mode, tint[k]);
    twin[4 * i + 3] = t.pixels[4 * i + 3];
  }
  if (api) {
    api->FreeTexture(slot + 512);
    api->CreateTexture(slot + 512, img.width, img.height, twin, img.width, img.height, 1);
  }
  free(twin);
}
