// The writer's mesh sections: world and added objects in their full-float,
// quantised and plain layouts, the lit copies of the world, morph keys,
// level-of-detail meshes and skinning weights.
#include <cstring>
#include <vector>

#include "animation/skinning.h"
#include "mesh/object3d.h"
#include "scene/qorsave_internal.h"

namespace {

constexpr float BOX_START = 10000000.0f;
constexpr uint32_t U16_MAX = 65535;

// ------------------------------------------------------------ quantising

struct Box {
  CVector min{BOX_START, BOX_START, BOX_START};
  CVector max{-BOX_START, -BOX_START, -BOX_START};

  void add(const CVector& p) {
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
  }
};

uint16_t quantise(float c, float lo, float hi) {
  if (hi == lo) return 0;
  float q = (c - lo) * 65535.0f / (hi - lo);
  return (uint16_t)(int)q;
}

void store_box(CDataContainer& c, const Box& b) {
  c.storeVector(b.min);
  c.storeVector(b.max);
}

void store_quantised(CDataContainer& c, const Box& b, const CVector& p) {
  c.storeWord((uint32_t)quantise(p.x, b.min.x, b.max.x));
  c.storeWord((uint32_t)quantise(p.y, b.min.y, b.max.y));
  c.storeWord((uint32_t)quantise(p.z, b.min.z, b.max.z));
}

Box vertex_box(const CObject3D* o) {
  Box b;
  for (int v = 0; v < o->nVertices; v++) b.add(o->Vertices[v].Stok);
  return b;
}

Box key_box(const CObject3D* o, int k) {
  Box b;
  for (int v = 0; v < o->nVertices; v++) b.add(o->Keys[k][v].Stok);
  return b;
}

// Counts and face indices in the index width of the pack mode.
void store_index(CDataContainer& c, int pack, uint32_t v) {
  if (pack == 4) c.storeUInt(v);
  else c.storeWord(v);
}

// A 16-bit face field stored in 32 bits is sign-extended.
uint32_t wide16(short v) { return (uint32_t)(int32_t)v; }

// A face's three corners in the index width of the pack mode, or in full
// words when `pack` is 0 (the unpacked layouts).
void store_corners(CDataContainer& c, int pack, const CFace& x) {
  for (int v : {x.n0, x.n1, x.n2}) {
    if (pack) store_index(c, pack, (uint32_t)v);
    else c.storeUInt((uint32_t)v);
  }
}

// Every vertex's position and first mapping in full floats.
void store_positions_maps(CDataContainer& c, const CObject3D* o) {
  for (int v = 0; v < o->nVertices; v++) {
    c.storeVector(o->Vertices[v].Stok);
    c.storeMap(o->Vertices[v].Map);
  }
}

// ------------------------------------------------------ fitting the pack

uint32_t packed_attributes(const CFace& f) {
  return (uint32_t)f.flag * 16384u + (uint32_t)f.flag2 * 65536u + (uint32_t)(uint16_t)f.nT + (uint32_t)f.tag * 2048u;
}

// The 24-bit face attribute holds texture 0-2047, tag 0-7, flag 0-3 and
// selection 0-15 without one field running into the next.
bool attributes_fit(const CFace& f) {
  return (uint16_t)f.nT < 2048 && (uint32_t)f.tag < 8 && f.flag < 4 && f.flag2 < 16;
}

bool counts_fit16(const CObject3D* o) {
  return o && (uint32_t)o->nVertices <= U16_MAX && (uint32_t)o->nFaces <= U16_MAX;
}

const CObject3D* lit_copy(const QOR& s, int i) {
  const CObject3D* lit = s.BumpMode ? s.WorldSecondObjects[i] : s.WorldPrecalcObjects[i];
  return lit ? lit : s.WorldObjects[i];
}

// Quantised world records keep the tag in 16 bits and the attribute
// number in 8.
bool world_fields_fit(const CObject3D* o) {
  if ((uint32_t)o->Attribut > 255) return false;
  for (int f = 0; f < o->nFaces; f++)
    if ((uint32_t)o->Faces[f].tag > U16_MAX) return false;
  return true;
}

}  // namespace

int FittingPackMode(const QOR& s, int asked, bool saveLighting) {
  int pack = asked;
  std::vector<int> slots(QOR_MAX_OBJECTS);
  int nw = WorldSlots(s, slots.data());
  for (int k = 0; k < nw; k++) {
    const CObject3D* o = s.WorldObjects[slots[k]];
    if (!world_fields_fit(o)) return 0;
    if (!counts_fit16(o)) pack = 4;
    if (!saveLighting) continue;
    const CObject3D* lit = lit_copy(s, slots[k]);
    if (!counts_fit16(lit)) pack = 4;
    for (int f = 0; f < lit->nFaces; f++)
      if (!attributes_fit(lit->Faces[f])) return 0;
  }
  int na = AddedSlots(s, slots.data());
  for (int k = 0; k < na; k++) {
    const CObject3D* o = s.AddedObjects[slots[k]];
    if (!counts_fit16(o) || o->nKeys > (int)U16_MAX) pack = 4;
  }
  return pack;
}

namespace {

// --------------------------------------------------------- world records

// The name as the package stores it: its characters up to the first NUL
// and zeros after, never what the rest of the mesh's buffer held.
void copy_name(char (&name)[MESH_NAME_SIZE], const CObject3D* o) {
  memset(name, 0, sizeof name);
  memcpy(name, o->Name, strnlen(o->Name, sizeof name));
}

void store_name(CDataContainer& c, const CObject3D* o, size_t n) {
  char name[MESH_NAME_SIZE];
  copy_name(name, o);
  c.storeData(name, n);
}

void store_world_common(CDataContainer& c, const QOR& s, int i, bool quantised) {
  const QORHeader& h = s.Header;
  const CObject3D* o = s.WorldObjects[i];
  if (h.SettingsLevel >= 2) c.storeUInt((uint32_t)(o->Attribut2 + (o->SmoothingGroups ? WORLD_SMOOTHING_BIT : 0)));
  if (h.WorldGroupWords) c.storeUInt((uint32_t)o->Group);
  c.storeVector(o->Coo);
  c.storeVector(o->Rot);
  if (quantised) c.storeChar(o->Attribut);
  else c.storeUInt((uint32_t)o->Attribut);
  c.storeData(o->Planes, sizeof o->Planes);
  if (h.WorldLightPairs)
    for (const QORLightPair& p : s.WorldLightPairs[i]) {
      c.storeUInt((uint32_t)p.light);
      c.storeFloat(p.value);
    }
}

void store_w1(CDataContainer& c, const QOR& s, int i) {
  const CObject3D* o = s.WorldObjects[i];
  store_name(c, o, MESH_NAME_SIZE);
  c.storeUInt((uint32_t)o->nVertices);
  c.storeUInt((uint32_t)o->nFaces);
  store_world_common(c, s, i, false);
  c.storeUInt((uint32_t)o->nPlanes);
  c.storeUInt((uint32_t)o->Status);
  if (s.Header.WorldObjectsMode >= 2) c.storeUInt((uint32_t)o->Attribut4);
  store_positions_maps(c, o);
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& x = o->Faces[f];
    store_corners(c, 0, x);
    c.storeUInt(wide16(x.nT));
    c.storeChar(x.flag);
    c.storeChar(x.flag2);
    c.storeWord(0u);
    c.storeUInt((uint32_t)x.tag);
  }
}

void store_w2(CDataContainer& c, const QOR& s, int i) {
  const CObject3D* o = s.WorldObjects[i];
  const int pack = s.Header.PackMode;
  store_name(c, o, 64);
  store_index(c, pack, (uint32_t)o->nVertices);
  store_index(c, pack, (uint32_t)o->nFaces);
  store_world_common(c, s, i, true);
  c.storeWord((uint32_t)o->nPlanes);
  c.storeWord((uint32_t)o->Status);
  if (s.Header.WorldObjectsMode >= 2) c.storeWord((uint32_t)o->Attribut4);
  Box b = vertex_box(o);
  store_box(c, b);
  for (int v = 0; v < o->nVertices; v++) {
    store_quantised(c, b, o->Vertices[v].Stok);
    c.storeMap(o->Vertices[v].Map);
  }
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& x = o->Faces[f];
    store_corners(c, pack, x);
    c.storeWord((uint32_t)(uint16_t)x.nT);
    c.storeChar(x.flag);
    c.storeChar(x.flag2);
    c.storeWord((uint32_t)x.tag);
  }
}

// The vertex position and first mapping, as every plain object layout starts a vertex.
void write_vertex_map(QORWriter& w, const CVertex& x) {
  w.vec(x.Stok);
  w.f32(x.Map.x);
  w.f32(x.Map.y);
}

// The three corner indices and two texture numbers that begin every plain face record.
void write_face_head(QORWriter& w, const CFace& x) {
  w.i32(x.n0);
  w.i32(x.n1);
  w.i32(x.n2);
  w.u16((uint16_t)x.nT);
  w.u16((uint16_t)x.nT2);
}

void write_w3(QORWriter& w, const QOR& s, int i) {
  const CObject3D* o = s.WorldObjects[i];
  char name[MESH_NAME_SIZE];
  copy_name(name, o);
  w.bytes(name, sizeof name);
  w.i32(o->nVertices);
  w.i32(o->nFaces);
  w.vec(o->Coo);
  w.vec(o->Rot);
  w.i32(o->Attribut);
  w.bytes(o->Planes, sizeof o->Planes);
  w.zeros(32);
  w.i32(o->nPlanes);
  w.i32(o->Status);
  w.i32(o->Attribut4);
  for (int v = 0; v < o->nVertices; v++) write_vertex_map(w, o->Vertices[v]);
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& x = o->Faces[f];
    write_face_head(w, x);
    w.u8(x.flag);
    w.u8(x.flag2);
    w.u16(0);
    w.i32(x.tag);
  }
}

// --------------------------------------------------------- added records

void put_text_and_lights(QORSink& k, const QOR& s, int i) {
  const CObject3D* o = s.AddedObjects[i];
  const char* t = o->AnimString ? o->AnimString : "";
  k.bytes(t, strlen(t) + 1);
  for (int l = 0; l < QOR_POINT_LIGHTS; l++) {
    const QORPointLight* p = s.AddedPointLights[i][l];
    if (!p) continue;
    k.u32((uint32_t)l);
    for (const CVector& v : p->v) k.vec(v);
  }
  k.u32(0xFFFFFFFFu);
}

// Per vertex a normal (status 88) and a colour word (88 and 99).
void put_vertex_extras(QORSink& k, const CObject3D* o) {
  const bool normals = o->Status == QOR_TYPE_NORMALS_COLOURS;
  if (!normals && o->Status != QOR_TYPE_COLOURS) return;
  for (int v = 0; v < o->nVertices; v++) {
    if (normals) k.vec(o->Vertices[v].Norm);
    k.u32(PackedColor(o->Vertices[v].Diffuse));
  }
}

// Positions (of the vertices or of every morph key) and the first mapping.
// Quantised positions only go into blocks.
void put_added_vertices(QORSink& k, const CObject3D* o, int keys, int pack, bool extras) {
  if (keys > 0) {
    for (int v = 0; v < o->nVertices; v++) k.map(o->Vertices[v].Map);
    for (int key = 0; key < keys; key++) {
      const Box b = pack ? key_box(o, key) : Box{};
      if (pack) store_box(k.w.c, b);
      for (int v = 0; v < o->nVertices; v++) {
        if (pack) store_quantised(k.w.c, b, o->Keys[key][v].Stok);
        else k.vec(o->Keys[key][v].Stok);
      }
    }
    return;
  }
  const Box b = pack ? vertex_box(o) : Box{};
  if (pack) store_box(k.w.c, b);
  for (int v = 0; v < o->nVertices; v++) {
    if (pack) store_quantised(k.w.c, b, o->Vertices[v].Stok);
    else k.vec(o->Vertices[v].Stok);
    k.map(o->Vertices[v].Map);
  }
  if (extras) put_vertex_extras(k, o);
}

// The index width of the layout: 16 bits in pack mode 3, else 32.
void put_index(QORSink& k, int pack, uint32_t v) {
  if (pack == 3) k.u16(v);
  else k.u32(v);
}

void put_added_faces(QORSink& k, const QOR& s, int i, int pack, bool raw) {
  const CObject3D* o = s.AddedObjects[i];
  const uint8_t extras = raw ? 0 : s.Header.AddedFaceExtras;
  const bool tex2 = raw || (extras && s.AddedHasTexture2[i]);
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& x = o->Faces[f];
    for (int v : {x.n0, x.n1, x.n2}) put_index(k, pack, (uint32_t)v);
    if (pack || raw) {
      k.u16((uint32_t)(uint16_t)x.nT);
      if (tex2) k.u16((uint32_t)(uint16_t)x.nT2);
    } else {
      k.u32(wide16(x.nT));
      if (tex2) k.u32(wide16(x.nT2));
    }
    if (extras == 2) k.u8(x.flag);
  }
}

// The added-object record in the layout of the package: quantised (pack
// mode 3, 4) or full-precision records go into the block container, raw
// ones straight to the file. `extras`: the record carries the type 88 / 99
// normals and colours (records of their own block, and raw records).
void put_added(QORSink& k, const QOR& s, int i, bool extras) {
  const QORHeader& h = s.Header;
  const CObject3D* o = s.AddedObjects[i];
  const bool raw = !k.packed;
  const int pack = raw ? 0 : h.PackMode;
  const int keys = o->nKeys > 0 ? o->nKeys : 0;
  char name[MESH_NAME_SIZE];
  copy_name(name, o);
  k.bytes(name, pack ? 64 : MESH_NAME_SIZE);
  if (h.AddedKindWords) k.u32(s.AddedObjectKinds[i]);
  put_index(k, pack, (uint32_t)o->nVertices);
  put_index(k, pack, (uint32_t)o->nFaces);
  if (!raw && h.SettingsLevel >= 2) k.u32((uint32_t)o->Attribut2);
  k.vec(o->Coo);
  k.vec(o->Rot);
  if (pack) {
    k.u16((uint32_t)o->Status);
    k.u16((uint32_t)keys);
  } else {
    k.u32((uint32_t)o->Status);
    k.u32((uint32_t)keys);
  }
  if (!raw && h.AddedFaceExtras) k.u8(s.AddedHasTexture2[i] ? 1 : 0);
  if (h.AddedTexts) put_text_and_lights(k, s, i);
  put_added_vertices(k, o, keys, pack, extras);
  put_added_faces(k, s, i, pack, raw);
}

// -------------------------------------------------------------- lit copies

void store_p1(CDataContainer& c, const CObject3D* o) {
  c.storeUInt((uint32_t)o->nVertices);
  c.storeUInt((uint32_t)o->nFaces);
  c.storeVector(o->Coo);
  c.storeVector(o->Rot);
  for (int v = 0; v < o->nVertices; v++) {
    c.storeVector(o->Vertices[v].Stok);
    c.storeMap(o->Vertices[v].Map);
    c.storeMap(o->Vertices[v].Map2);
  }
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& x = o->Faces[f];
    store_corners(c, 0, x);
    c.storeUInt(wide16(x.nT));
    c.storeUInt((uint32_t)x.nL);
    c.storeUInt((uint32_t)x.nLV);
    c.storeChar(x.flag);
    c.storeChar(x.flag2);
    c.storeWord(0u);
    c.storeUInt((uint32_t)x.tag);
  }
}

void store_p2(CDataContainer& c, const CObject3D* o, int pack) {
  store_index(c, pack, (uint32_t)o->nVertices);
  store_index(c, pack, (uint32_t)o->nFaces);
  c.storeVector(o->Coo);
  c.storeVector(o->Rot);
  Box b = vertex_box(o);
  store_box(c, b);
  for (int v = 0; v < o->nVertices; v++) {
    store_quantised(c, b, o->Vertices[v].Stok);
    c.storeMap(o->Vertices[v].Map);
    c.storeMap(o->Vertices[v].Map2);
  }
  for (int f = 0; f < o->nFaces; f++) {
    store_corners(c, pack, o->Faces[f]);
  }
  for (int f = 0; f < o->nFaces; f++) c.storeUInt24(packed_attributes(o->Faces[f]));
  for (int f = 0; f < o->nFaces; f++) c.storeUInt24((uint32_t)o->Faces[f].nL);
  for (int f = 0; f < o->nFaces; f++) c.storeUInt24((uint32_t)o->Faces[f].nLV);
}

// The reader's form without blocks (plain layouts, full floats).
void write_p_raw(QORWriter& w, const CObject3D* o) {
  w.u32((uint32_t)o->nVertices);
  w.u32((uint32_t)o->nFaces);
  w.vec(o->Coo);
  w.vec(o->Rot);
  for (int v = 0; v < o->nVertices; v++) {
    const CVertex& x = o->Vertices[v];
    write_vertex_map(w, x);
    w.f32(x.Map2.x);
    w.f32(x.Map2.y);
  }
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& x = o->Faces[f];
    write_face_head(w, x);
    w.i32(x.nL);
    w.i32(x.nLV);
    w.u8(x.flag);
    w.u8(x.flag2);
    w.u16(0);
    w.i32(x.tag);
  }
}

bool plain_layout(const QOR& s) { return s.Header.PackMode == 0 && s.Header.CompressedObjects == 0; }

}  // namespace

// ----------------------------------------------------------------- sections

void WriteWorldObjects(QOR& s, QORWriter& w) {
  std::vector<int> slots(QOR_MAX_OBJECTS);
  const int n = WorldSlots(s, slots.data());
  const int pack = s.Header.PackMode;
  if (plain_layout(s)) {
    w.u32((uint32_t)n);
    for (int k = 0; k < n; k++) write_w3(w, s, slots[k]);
    return;
  }
  if (s.Header.WorldObjectsMode <= 2) {
    if (pack) w.c.storeWord((uint32_t)n);
    else w.c.storeUInt((uint32_t)n);
    for (int k = 0; k < n; k++) pack ? store_w2(w.c, s, slots[k]) : store_w1(w.c, s, slots[k]);
    w.block();
    return;
  }
  w.u32((uint32_t)n);
  for (int k = 0; k < n; k++) {
    pack ? store_w2(w.c, s, slots[k]) : store_w1(w.c, s, slots[k]);
    w.block();
  }
}

void WriteAddedObjects(QOR& s, QORWriter& w) {
  std::vector<int> slots(QOR_MAX_OBJECTS);
  const int n = AddedSlots(s, slots.data());
  if (plain_layout(s)) {
    w.u32((uint32_t)n);
    QORSink file{w, false};
    for (int k = 0; k < n; k++) put_added(file, s, slots[k], true);
    return;
  }
  QORSink block{w, true};
  if (s.Header.AddedObjectsMode == 1) {
    if (s.Header.PackMode) w.c.storeWord((uint32_t)n);
    else w.c.storeUInt((uint32_t)n);
    for (int k = 0; k < n; k++) put_added(block, s, slots[k], false);
    w.block();
    return;
  }
  w.u32((uint32_t)n);
  for (int k = 0; k < n; k++) {
    put_added(block, s, slots[k], true);
    w.block();
  }
}

void WritePrecalc(QOR& s, QORWriter& w) {
  std::vector<int> slots(QOR_MAX_OBJECTS);
  const int n = WorldSlots(s, slots.data());
  const int pack = s.Header.PackMode;
  if (plain_layout(s)) {
    w.u32((uint32_t)n);
    for (int k = 0; k < n; k++) write_p_raw(w, lit_copy(s, slots[k]));
    return;
  }
  if (s.Header.WorldObjectsMode <= 2) {
    if (pack) w.c.storeWord((uint32_t)n);
    else w.c.storeUInt((uint32_t)n);
    for (int k = 0; k < n; k++) pack ? store_p2(w.c, lit_copy(s, slots[k]), pack) : store_p1(w.c, lit_copy(s, slots[k]));
    w.block();
    return;
  }
  w.u32((uint32_t)n);
  for (int k = 0; k < n; k++) {
    pack ? store_p2(w.c, lit_copy(s, slots[k]), pack) : store_p1(w.c, lit_copy(s, slots[k]));
    w.block();
  }
}

void WriteWorldMorphs(QOR& s, QORWriter& w) {
  std::vector<int> slots(QOR_MAX_OBJECTS);
  const int n = WorldSlots(s, slots.data());
  auto keys = [&](const CObject3D* o) {
    for (int k = 0; k < o->nKeys; k++)
      for (int v = 0; v < o->nVertices; v++) w.c.storeVector(o->Keys[k][v].Stok);
  };
  if (s.Header.WorldObjectsMode > 2) {
    for (int k = 0; k < n; k++) {
      const CObject3D* o = s.WorldObjects[slots[k]];
      if (o->nKeys <= 0) continue;
      w.i32(k);  // the object's number in the package
      w.c.storeUInt((uint32_t)o->nVertices);
      w.c.storeUInt((uint32_t)o->nKeys);
      keys(o);
      w.block();
    }
    w.i32(-1);
    return;
  }
  for (int k = 0; k < n; k++) {
    const CObject3D* o = s.WorldObjects[slots[k]];
    if (o->nKeys <= 0) continue;
    w.c.storeUInt((uint32_t)k);
    w.c.storeUInt((uint32_t)o->nVertices);
    w.c.storeUInt((uint32_t)o->nKeys);
    keys(o);
  }
  w.c.storeUInt(0xFFFFFFFFu);
  w.block();
}

void WriteSecondMeshes(QOR& s, QORWriter& w) {
  std::vector<int> slots(QOR_MAX_OBJECTS);
  const int n = AddedSlots(s, slots.data());
  for (int k = 0; k < n; k++) {
    const int i = slots[k];
    const CObject3D* o = s.AddedObjects[i]->ObjSecond;
    if (!o) continue;
    const bool tex2 = s.AddedHasTexture2[i];
    w.i32(k);  // the object's number in the package
    CDataContainer& c = w.c;
    c.storeUInt((uint32_t)o->nVertices);
    c.storeUInt((uint32_t)o->nFaces);
    c.storeChar(tex2 ? 1 : 0);
    store_positions_maps(c, o);
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& x = o->Faces[f];
      store_corners(c, 0, x);
      c.storeUInt(wide16(x.nT));
      if (tex2) c.storeUInt(wide16(x.nT2));
      c.storeChar(x.flag);
    }
    w.block();
  }
  w.i32(-1);
}

// Meshes carry no bone weights of their own yet: every vertex of a skinned
// object is stored bound to bone 0 with full weight.
void WriteSkinning(QOR& s, QORWriter& w) {
  std::vector<int> slots(QOR_MAX_OBJECTS);
  const int n = WorldSlots(s, slots.data());
  auto weights = [&](const CObject3D* o) {
    w.c.storeUInt((uint32_t)o->nVertices);
    // Format 2: the bone indices as they stand, then the four weights.
    for (int v = 0; v < o->nVertices; v++) {
      uint16_t bones[4];
      UnpackBones(o->Vertices[v].Map2, bones);
      for (uint16_t b : bones) w.c.storeUInt(b);
      const CRGBA& d = o->Vertices[v].Diffuse;
      for (float f : {d.r, d.g, d.b, d.a}) w.c.storeFloat(f);
    }
  };
  const bool perObject = s.Header.WorldObjectsMode > 2;
  for (int k = 0; k < n; k++) {
    const int i = slots[k];
    if (!(s.WorldNoding[i] > 0 || s.WorldTrees[i])) continue;
    // The objects are written without the table's holes: k is the number
    // the object reads back under.
    if (perObject) w.i32(k);
    else w.c.storeUInt((uint32_t)k);
    weights(s.WorldObjects[i]);
    if (perObject) w.block();
  }
  if (perObject) {
    w.i32(-1);
  } else {
    w.c.storeUInt(0xFFFFFFFFu);
    w.block();
  }
}

// The trees as their records, position and blend flag (the newest layout).
void WriteVegetation(QOR& s, QORWriter& w) {
  int n = 0;
  for (int k = 0; k < s.nbVegetals && k < QOR_MAX_OBJECTS; k++) n += s.VegetalData[k] != nullptr;
  w.c.storeUInt((uint32_t)n);
  for (int k = 0; k < s.nbVegetals && k < QOR_MAX_OBJECTS; k++) {
    const VegetalRecord* rec = s.VegetalData[k];
    if (!rec) continue;
    w.c.storeUInt(rec->r[0]);
    for (int j = 1; j <= 9; j++) w.c.storeFloat(rec->f(j));
    w.c.storeFloat((float)rec->i(10));
    for (int j = 11; j <= 17; j++) w.c.storeFloat(rec->f(j));
    for (int j = 18; j <= 27; j++) w.c.storeUInt(rec->r[j]);
    const CVector& p = s.VegetalPositions[k];
    w.c.storeFloat(p.x);
    w.c.storeFloat(p.y);
    w.c.storeFloat(p.z);
    w.c.storeUInt((uint32_t)s.VegetalBlend[k]);
  }
  w.block();
}
