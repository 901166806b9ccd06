// The reader's mesh sections: the lit copies of the world, lightmap pages,
// world objects, added objects and the misc section (lights, skeletons,
// morph keys, level-of-detail meshes, skinning weights).
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "animation/skinning.h"
#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "mesh/object3d.h"
#include "scene/qor_jobs.h"
#include "scene/qorload_internal.h"
#include "scene/skeletons.h"
#include "scene/slots_internal.h"

namespace {

constexpr int64_t MAX_VERTICES = 1 << 24;
constexpr int64_t MAX_FACES = 1 << 24;
constexpr int32_t END_OF_LIST = -1;

bool plain_layout(const QORHeader& h) { return h.PackMode == 0 && h.CompressedObjects == 0; }

// A new mesh of nv vertices and nf faces, or null after a refusal.
CObject3D* new_mesh(QORReader& r, int64_t nv, int64_t nf) {
  if (nf > 0 && nv == 0) {
    r.refuse("a face names a vertex the object does not have");
    return nullptr;
  }
  CObject3D* o = new CObject3D();
  o->Init((int)nv, (int)nf);
  return o;
}

void drop_mesh(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

// Every face's vertices named before the face links are built.
bool finish_mesh(QORReader& r, QORValues& k, CObject3D* o) {
  if (!k.ok()) return false;
  if (!FacesInRange(o)) return r.refuse("a face names a vertex the object does not have");
  o->SetFaces();
  return true;
}

// Vertex normals of a mesh just read, by smoothing groups (the face tags)
// or over all faces. Without faces none is computed: the vertices then get
// none rather than what their fresh memory held.
void normals_at_load(CObject3D* o, bool groups) {
  if (o->nFaces == 0)
    for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Norm = CVector{0, 0, 0};
  if (groups) o->CalculateNormalsSmoothingGroups2();
  else o->CalculateNormals(-1);
}

// Number of records of a section and whether each sits in its own block.
struct Records {
  int64_t n = 0;
  bool perBlock = false;
  bool packed = false;
};

bool begin_records(QORReader& r, int mode, int oneBlockMode, int base, uint64_t minSize, Records& out) {
  const QORHeader& h = r.s.Header;
  if (plain_layout(h)) {
    out.n = r.u32();
  } else if (mode <= oneBlockMode) {
    if (!r.getBlock()) return false;
    out.packed = true;
    out.n = h.PackMode ? r.block.readWord() : r.block.readUInt();
  } else {
    out.n = r.u32();
    out.perBlock = true;
    minSize = 8;
  }
  QORValues k{r, out.packed};
  return k.count(out.n, QOR_MAX_OBJECTS - base, minSize, "the object count exceeds the table");
}

// ------------------------------------------------------------- lit copies

CObject3D* read_lit(QORReader& r, QORValues& k) {
  const QORHeader& h = r.s.Header;
  const int pack = k.packed ? h.PackMode : 0;
  auto index = [&]() -> int64_t { return pack == 3 ? k.u16() : k.u32(); };
  const int64_t nv = index(), nf = index();
  if (!k.count(nv, MAX_VERTICES, pack ? 22 : 28, "the vertex count exceeds the record") ||
      !k.count(nf, MAX_FACES, pack ? 15 : 36, "the face count exceeds the record"))
    return nullptr;
  CObject3D* o = new_mesh(r, nv, nf);
  if (!o) return nullptr;
  o->Coo = k.vec();
  o->Rot = k.vec();
  CVector lo{}, hi{};
  if (pack) {
    lo = k.vec();
    hi = k.vec();
  }
  for (int v = 0; v < o->nVertices; v++) {
    CVertex& x = o->Vertices[v];
    x.Stok = pack ? k.quantised(lo, hi) : k.vec();
    x.Map = k.map();
    x.Map2 = k.map();
  }
  for (int f = 0; f < o->nFaces; f++) {
    CFace& x = o->Faces[f];
    x.n0 = (int)index();
    x.n1 = (int)index();
    x.n2 = (int)index();
    if (pack) continue;
    if (k.packed) {
      x.nT = (short)k.u32();
      x.nT2 = 0;
    } else {
      x.nT = (short)k.u16();
      x.nT2 = (short)k.u16();
    }
    x.nL = k.i32();
    x.nLV = k.i32();
    // Version 1 of the precalculation numbered lightmaps 5 lower.
    if (h.PrecalcMode == 1) {
      if (x.nL) x.nL += 5;
      if (x.nLV) x.nLV += 5;
    }
    x.flag = (uint8_t)k.u8();
    x.flag2 = (uint8_t)k.u8();
    k.u16();
    x.tag = k.i32();
  }
  if (pack) {
    for (int f = 0; f < o->nFaces; f++) {
      const uint32_t a = k.packed ? r.block.readUInt24() : 0;
      CFace& x = o->Faces[f];
      x.nT = (short)(a & 2047);
      x.tag = (int)((a >> 11) & 7);
      x.flag = (uint8_t)((a >> 14) & 3);
      x.flag2 = (uint8_t)((a >> 16) & 15);
    }
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].nL = (int)r.block.readUInt24();
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].nLV = (int)r.block.readUInt24();
  }
  if (!finish_mesh(r, k, o)) {
    drop_mesh(o);
    return nullptr;
  }
  normals_at_load(o, false);
  return o;
}

// ---------------------------------------------------------- world records

CObject3D* read_world(QORReader& r, QORValues& k, int slot) {
  QOR& s = r.s;
  const QORHeader& h = s.Header;
  const bool plain = !k.packed;
  const int pack = k.packed ? h.PackMode : 0;
  auto index = [&]() -> int64_t { return pack == 3 ? k.u16() : k.u32(); };
  char name[MESH_NAME_SIZE] = {};
  if (!k.bytes(name, pack ? 64 : MESH_NAME_SIZE)) return nullptr;
  name[MESH_NAME_SIZE - 1] = 0;
  const int64_t nv = index(), nf = index();
  int attribut2 = 0, group = 0;
  if (!plain && h.SettingsLevel >= 2) attribut2 = k.i32();
  if (!plain && h.WorldGroupWords) group = k.i32();
  // Bit 0x400 of the behaviour word asks for normals by smoothing groups.
  const bool smoothing = (attribut2 & WORLD_SMOOTHING_BIT) != 0;
  if (smoothing) attribut2 -= WORLD_SMOOTHING_BIT;
  const CVector coo = k.vec(), rot = k.vec();
  const int attribut = pack ? (int)k.u8() : k.i32();
  CPlane planes[MESH_MAX_PLANES];
  if (!k.bytes(planes, sizeof planes)) return nullptr;
  QORLightPair pairs[QOR_LIGHT_PAIRS] = {};
  if (plain) {
    uint8_t spare[32];
    if (!k.bytes(spare, sizeof spare)) return nullptr;
  } else if (h.WorldLightPairs) {
    for (QORLightPair& p : pairs) {
      p.light = k.i32();
      p.value = k.f32();
    }
  }
  const int planeCount = pack ? (int)k.u16() : k.i32();
  const int status = pack ? (int)(int16_t)k.u16() : k.i32();
  int attribut4 = 0;
  if (plain || h.WorldObjectsMode >= 2) attribut4 = pack ? (int)k.u16() : k.i32();
  if (!k.count(nv, MAX_VERTICES, pack ? 14 : 20, "the vertex count exceeds the record") ||
      !k.count(nf, MAX_FACES, pack ? 12 : (plain ? 24 : 20), "the face count exceeds the record"))
    return nullptr;
  if (planeCount < 0 || planeCount > MESH_MAX_PLANES) {
    r.refuse("the plane count is outside 0 to 6");
    return nullptr;
  }
  CObject3D* o = new_mesh(r, nv, nf);
  if (!o) return nullptr;
  memcpy(o->Name, name, sizeof name);
  o->Attribut2 = attribut2;
  o->SmoothingGroups = smoothing ? 1 : 0;
  o->Group = group;
  o->Coo = coo;
  o->Rot = rot;
  o->Attribut = attribut;
  memcpy(o->Planes, planes, sizeof planes);
  o->nPlanes = planeCount;
  o->Status = status;
  o->Attribut4 = attribut4;
  memcpy(s.WorldLightPairs[slot], pairs, sizeof pairs);
  CVector lo{}, hi{};
  if (pack) {
    lo = k.vec();
    hi = k.vec();
  }
  for (int v = 0; v < o->nVertices; v++) {
    o->Vertices[v].Stok = pack ? k.quantised(lo, hi) : k.vec();
    o->Vertices[v].Map = k.map();
  }
  for (int f = 0; f < o->nFaces; f++) {
    CFace& x = o->Faces[f];
    x.n0 = (int)index();
    x.n1 = (int)index();
    x.n2 = (int)index();
    if (pack) {
      x.nT = (short)k.u16();
    } else if (plain) {
      x.nT = (short)k.u16();
      x.nT2 = (short)k.u16();
    } else {
      x.nT = (short)k.u32();
    }
    x.nT = merged_texture(r, x.nT);
    x.flag = (uint8_t)k.u8();
    x.flag2 = (uint8_t)k.u8();
    if (pack) {
      x.tag = (int)k.u16();
    } else {
      k.u16();
      x.tag = k.i32();
    }
    // The raw layout keeps no tags, and its reflective byte is 0 or 1.
    if (plain) {
      x.tag = 0;
      if (x.flag >= 2) x.flag = 0;
    }
  }
  if (!finish_mesh(r, k, o)) {
    drop_mesh(o);
    return nullptr;
  }
  // Block records get their normals and radius here; raw records get them
  // from the post-load steps. Only the quantised layout honours the
  // smoothing groups, whose groups are the face tags.
  if (!plain) {
    normals_at_load(o, pack && smoothing);
    o->Radius = o->CalculateRadius();
  }
  return o;
}

// The packed bytes of the next block as a job record (2-byte stream header
// in front), or a refusal.
Inflate* take_packed(QORReader& r) {
  if (!r.count(8, 8, 1, "a compressed block ends early")) return nullptr;
  const uint32_t P = r.u32(), R = r.u32();
  if (!r.count(P, LZ_BLOCK_CAP, 1, "a compressed block ends early")) return nullptr;
  if (R > LZ_BLOCK_CAP) {
    r.refuse("a compressed block is too large");
    return nullptr;
  }
  Inflate* rec = (Inflate*)malloc(sizeof(Inflate));
  uint8_t* data = (uint8_t*)malloc((size_t)P + 16);
  if (!rec || !data) {
    free(rec);
    free(data);
    r.refuse("no memory for a compressed block");
    return nullptr;
  }
  data[0] = 0x78;
  data[1] = 0xDA;
  memcpy(data + 2, r.in.take(P), P);
  *rec = Inflate{0, P, R, data};
  return rec;
}

// ---------------------------------------------------------------- lights

// Bytes of one light record by layout (1 to 5).
int light_record_bytes(int layout) { return layout <= 2 ? 32 : layout == 3 ? 36 : layout == 4 ? 40 : 44; }

// One record of `layout` with the layout's defaults applied after it.
struct StoredLight {
  LightRecord l{};
  float penumbra = 0.042f;
  int32_t fourShadowMapState = 1;
};

StoredLight read_light(QORReader& r, int layout) {
  StoredLight x;
  x.l.Position = r.vec();
  for (float& c : x.l.Color) c = r.f32();
  x.l.Attenuation = r.f32();
  x.l.Range = r.f32();
  x.l.CastsShadow = layout >= 3 ? r.i32() : 1;
  if (layout >= 4) x.penumbra = r.f32();
  if (layout >= 5) x.fourShadowMapState = r.i32();
  if (layout == 1) x.l.Range = 12.0f;  // the first layout's stored range is not used
  return x;
}

// Lights go to the scene's table and, unless the scene is secondary, to
// the render API as switched-off point lights; LOAD_KEEP_LIGHTS keeps the
// scene's lights (the records are read and dropped) and a merge load
// appends.
bool read_lights(QORReader& r) {
  QOR& s = r.s;
  const int layout = s.Header.LightsMode > 5 ? 3 : s.Header.LightsMode;
  const int32_t n = r.i32();
  const bool drop = (r.flags & LOAD_KEEP_LIGHTS) != 0;
  const bool own = !drop && (r.flags & LOAD_SECONDARY) != 0;
  const int first = !drop && !own && s.MergeLoad ? s.nbLights : 0;
  if (!r.count(n, QOR_MAX_LIGHTS - first, (uint64_t)light_record_bytes(layout), "the light count is outside 0 to 1,024"))
    return false;
  for (int i = 0; i < n; i++) {
    const StoredLight x = read_light(r, layout);
    if (!r.ok()) return false;
    if (drop) continue;
    const int k = first + i;
    s.Lights[k] = x.l;
    s.LightSoftShadow[k] = x.penumbra;
    s.LightValue[k] = x.fourShadowMapState;
  }
  if (drop) return true;
  s.nbLights = first + n;
  if (own || !s.RenderApi) return true;
  C3DAPIBASE& api = *s.RenderApi;
  for (int i = 0; i < s.nbLights; i++) {
    const LightRecord& l = s.Lights[i];
    api.SetLightPoint(i, l.Position, l.Color[0], l.Color[1], l.Color[2], l.Attenuation, l.Range);
    api.DisableLight(i);
  }
  api.LightCount = s.nbLights;
  return true;
}

// A world object number from a list, within the objects of this package.
bool world_number(QORReader& r, int64_t i, int* slot) {
  const int64_t at = r.worldBase + i;
  if (i < 0 || at >= r.s.nbWorldObjects || !r.s.WorldObjects[at]) return r.refuse("a list names no world object");
  *slot = (int)at;
  return true;
}

// What a record job reads from its block.
enum class RecordKind : uint8_t { LIT, WORLD, MORPH, WEIGHTS, SECOND_MESH, ADDED };

// Hands the record in the next block to a job and steps over the block:
// into `table` (lit copies and world objects), into world object `slot`
// (morph keys, skinning weights) or into `mesh` (a level-of-detail mesh,
// an added object stored in an uncompressed block).
bool launch_job(QORReader& r, RecordKind kind, int slot, CObject3D** table = nullptr, CObject3D* mesh = nullptr);

// The objects whose records a list has handed to jobs. A record for an
// object already handed over waits for the jobs first, so that two jobs
// never fill one object and the later record wins, as on one thread.
struct ListedObjects {
  std::vector<bool> seen = std::vector<bool>(QOR_MAX_OBJECTS);
  bool take(QORReader& r, int slot) {
    if (seen[slot]) {
      if (!r.joinJobs()) return false;
      seen.assign(seen.size(), false);
    }
    seen[slot] = true;
    return true;
  }
};

bool read_morph(QORReader& r, QORValues& k, int slot) {
  CObject3D* o = r.s.WorldObjects[slot];
  const int64_t nv = k.u32(), keys = k.u32();
  if (!k.ok()) return false;
  if (nv != o->nVertices) return r.refuse("morph keys do not match the object's vertices");
  if (!k.count(keys, MESH_MAX_KEYS, 12 * (uint64_t)(nv ? nv : 1), "too many morph keys")) return false;
  o->FreeKeys();
  o->AllocKeys((int)keys);
  for (int key = 0; key < keys; key++)
    for (int v = 0; v < nv; v++) o->Keys[key][v].Stok = k.vec();
  return k.ok();
}

bool read_morphs(QORReader& r) {
  r.section = "morph keys";
  if (r.s.Header.WorldObjectsMode > 2) {
    ListedObjects listed;
    for (;;) {
      const int32_t i = r.i32();
      if (!r.ok()) return false;
      if (i == END_OF_LIST) return true;
      int slot = 0;
      if (!world_number(r, i, &slot) || !listed.take(r, slot) || !launch_job(r, RecordKind::MORPH, slot))
        return false;
    }
  }
  if (!r.getBlock()) return false;
  QORValues k{r, true};
  for (;;) {
    const int32_t i = k.i32();
    if (!k.ok()) return false;
    if (i == END_OF_LIST) return true;
    int slot = 0;
    if (!world_number(r, i, &slot) || !read_morph(r, k, slot)) return false;
  }
}

bool read_second_meshes(QORReader& r) {
  QOR& s = r.s;
  r.section = "level-of-detail meshes";
  ListedObjects listed;
  for (;;) {
    const int32_t i = r.i32();
    if (!r.ok()) return false;
    if (i == END_OF_LIST) return true;
    const int64_t at = r.addedBase + (int64_t)i;
    // A package written without its objects still lists their meshes:
    // they are stepped over.
    const bool noObjects = s.Header.AddedObjectsMode <= 0;
    if (!noObjects && (i < 0 || at >= s.nbAddedObjects || !s.AddedObjects[at]))
      return r.refuse("a list names no added object");
    if (noObjects) {
      if (!r.getBlock()) return false;
      continue;
    }
    // The mesh stands in its object while its job fills it; a refused one
    // goes with the scene's clean.
    if (!listed.take(r, (int)at)) return false;
    CObject3D* o = new CObject3D();
    drop_mesh(s.AddedObjects[at]->ObjSecond);
    s.AddedObjects[at]->ObjSecond = o;
    if (!launch_job(r, RecordKind::SECOND_MESH, (int)at, nullptr, o)) return false;
  }
}

// Skinning weights are checked and stepped over: meshes keep no weights.
bool read_weights(QORReader& r, QORValues& k, int slot) {
  const int64_t nv = k.u32();
  if (!k.ok()) return false;
  if (nv != r.s.WorldObjects[slot]->nVertices) return r.refuse("skinning weights do not match the object");
  if (!k.count(nv, MAX_VERTICES, 32, "skinning weights exceed the package")) return false;
  // One block for all objects keeps the low 8 bits of each bone index, a
  // block per object the low 16; the oldest format stores four times the
  // index. The weights are kept as stored: drawing cleans them.
  const uint32_t mask = r.s.Header.WorldObjectsMode > 2 ? 0xFFFF : 0xFF;
  const int shift = r.s.Header.SkinningMode == 1 ? 2 : 0;
  CVertex* vertices = r.s.WorldObjects[slot]->Vertices;
  for (int64_t v = 0; v < nv; v++) {
    uint16_t bones[4];
    for (uint16_t& b : bones) b = (uint16_t)((k.u32() & mask) >> shift);
    CRGBA& w = vertices[v].Diffuse;
    w.r = k.f32();
    w.g = k.f32();
    w.b = k.f32();
    w.a = k.f32();
    PackBones(vertices[v].Map2, bones);
  }
  return k.ok();
}

bool read_skinning(QORReader& r) {
  r.section = "skinning";
  const bool perObject = r.s.Header.WorldObjectsMode > 2;
  if (!perObject && !r.getBlock()) return false;
  QORValues list{r, !perObject};
  ListedObjects listed;
  for (;;) {
    const int32_t i = list.i32();
    if (!list.ok()) return false;
    if (i == END_OF_LIST) return true;
    int slot = 0;
    if (!world_number(r, i, &slot)) return false;
    if (perObject) {
      if (!listed.take(r, slot) || !launch_job(r, RecordKind::WEIGHTS, slot)) return false;
      continue;
    }
    QORValues k{r, true};
    if (!read_weights(r, k, slot)) return false;
  }
}

// A record in a block of its own, read on a job: the job opens the block at
// `at` of the package bytes and parses the record as the loading thread
// would, with a reader of its own that refuses into `error` with the same
// section and offset.
struct RecordJob {
  QOR* s;
  const uint8_t* bytes;
  size_t size, at;
  uint32_t flags;
  int worldBase, textureBase;
  bool rawBlocks;
  const char* section;
  RecordKind kind;
  CObject3D** table;
  int slot;
  CObject3D* mesh;
};

// A lit copy goes to the lit-copy table; with bump mapping on the world its
// vertices are white and a copy of it goes to the second table as well.
void store_lit(QOR& s, int slot, CObject3D* o) {
  if (s.BumpMode) {
    for (int v = 0; v < o->nVertices; v++) o->Vertices[v].SetDiffuse(1, 1, 1, 1);
    s.WorldSecondObjects[slot] = o->Duplicate2();
  }
  s.WorldPrecalcObjects[slot] = o;
}

void run_record(LZJob* job) {
  RecordJob& j = *(RecordJob*)job->context;
  char error[sizeof j.s->LZError] = "";
  QORReader r(*j.s, j.bytes, j.size);
  r.in.pos = j.at;
  r.errorText = error;
  r.errorCap = sizeof error;
  r.section = j.section;
  r.flags = j.flags;
  r.worldBase = j.worldBase;
  r.textureBase = j.textureBase;
  if (j.rawBlocks) r.block.setRaw();
  bool ok = r.getBlock();
  QORValues k{r, true};
  if (ok && (j.kind == RecordKind::LIT || j.kind == RecordKind::WORLD)) {
    const bool lit = j.kind == RecordKind::LIT;
    CObject3D* o = lit ? read_lit(r, k) : read_world(r, k, j.slot);
    ok = o != nullptr;
    if (o && lit) store_lit(*j.s, j.slot, o);
    else if (o) j.table[j.slot] = o;
  } else if (ok && j.kind == RecordKind::MORPH) {
    ok = read_morph(r, k, j.slot);
  } else if (ok && j.kind == RecordKind::WEIGHTS) {
    ok = read_weights(r, k, j.slot);
  } else if (ok && j.kind == RecordKind::SECOND_MESH) {
    ok = ReadSecondMeshRecord(k, j.mesh);
  } else if (ok) {
    ok = ReadAddedRecord(k, j.mesh, j.s->Header.PackMode ? LZ_QUANTISED : LZ_FULL, j.slot, true);
  }
  // Placed at its record's start: a load on one thread meets the records in
  // that order, so of two refusals at one offset (a record's content ends
  // where the next record's damaged block starts) the earlier record's is
  // kept, whichever job ends first. The text keeps the refusal's own offset.
  if (!ok) LZReportAt(j.s, error, j.at);
  delete &j;
}

// The packed length of the block at the read position, checked against the
// bytes left as the block reader would.
bool block_length(QORReader& r, uint32_t& P) {
  if (r.in.left() < 8) return r.refuse("a compressed block is damaged or ends early");
  memcpy(&P, r.in.data + r.in.pos, 4);
  if (P > r.in.left() - 8) return r.refuse("a compressed block is damaged or ends early");
  return true;
}

bool step_over_block(QORReader& r) {
  uint32_t P = 0;
  if (!block_length(r, P)) return false;
  r.in.pos += (size_t)P + 8;
  return true;
}

// Empties the entries a record of `slot` goes to.
void clear_slot(QOR& s, CObject3D** table, int slot, bool lit) {
  drop_mesh(table[slot]);
  table[slot] = nullptr;
  if (lit) {
    drop_mesh(s.WorldSecondObjects[slot]);
    s.WorldSecondObjects[slot] = nullptr;
  }
}

// A lit copy or world object: its entries are emptied first.
bool launch_record(QORReader& r, CObject3D** table, int slot, bool lit) {
  uint32_t P = 0;
  if (!block_length(r, P)) return false;
  clear_slot(r.s, table, slot, lit);
  r.s.NoteObjectSlot(slot);  // the job fills it, whatever the counts say by the clean
  return launch_job(r, lit ? RecordKind::LIT : RecordKind::WORLD, slot, table);
}

bool launch_job(QORReader& r, RecordKind kind, int slot, CObject3D** table, CObject3D* mesh) {
  uint32_t P = 0;
  if (!block_length(r, P)) return false;
  RecordJob* j = new RecordJob{&r.s,          r.in.data, r.in.size, r.in.pos, r.flags, r.worldBase, r.textureBase,
                               r.block.mode == 0, r.section, kind,      table,    slot,    mesh};
  LZJob* job = new LZJob{nullptr, nullptr, slot, 0, r.flags, r.textureBase, &r.s, 0, -1};
  job->run = run_record;
  job->context = j;
  LZLaunch(&r.s, job);
  r.in.pos += (size_t)P + 8;
  return true;
}

}  // namespace

bool LoadPrecalc(QORReader& r, bool& lightingPresent) {
  QOR& s = r.s;
  r.section = "world precalculation";
  lightingPresent = false;
  if (!s.Header.PrecalcMode) return true;
  // A merge load builds no lit copy: the section is only stepped over. The
  // raw form's copies are kept like the others, so what was saved in it
  // loads back.
  const bool merge = s.MergeLoad != 0;
  const bool keep = !merge;
  const int base = merge ? 0 : r.worldBase;
  Records rec;
  if (!begin_records(r, s.Header.WorldObjectsMode, 2, base, 8, rec)) return false;
  CObject3D** table = s.WorldPrecalcObjects;
  for (int64_t i = 0; i < rec.n; i++) {
    const int slot = base + (int)i;
    if (rec.perBlock) {
      if (!(keep ? launch_record(r, table, slot, true) : step_over_block(r))) return false;
      continue;
    }
    QORValues k{r, rec.packed};
    CObject3D* o = read_lit(r, k);
    if (!o) return false;
    if (!merge) clear_slot(s, table, slot, true);
    if (keep) {
      store_lit(s, slot, o);
      s.NoteObjectSlot(slot);
    } else {
      drop_mesh(o);
    }
  }
  lightingPresent = !merge;
  return true;
}

bool LoadWorldObjects(QORReader& r) {
  QOR& s = r.s;
  r.section = "world objects";
  if (s.MergeLoad) {
    // The scene's lightmap pages go with a merge, and no lit copy is marked
    // from the merged names.
    if (s.RenderApi) {
      std::lock_guard<std::recursive_mutex> turn(RenderUploadLock());
      s.RenderApi->ReleaseLightmaps();
    }
    s.Header.PrecalcMode = 0;
  }
  if (!s.Header.WorldObjectsMode) return true;
  Records rec;
  if (!begin_records(r, s.Header.WorldObjectsMode, 2, r.worldBase, 8, rec)) return false;
  for (int64_t i = 0; i < rec.n; i++) {
    const int slot = r.worldBase + (int)i;
    if (rec.perBlock) {
      if (!launch_record(r, s.WorldObjects, slot, false)) return false;
      s.nbWorldObjects = slot + 1;
      continue;
    }
    QORValues k{r, rec.packed};
    CObject3D* o = read_world(r, k, slot);
    if (!o) return false;
    drop_mesh(s.WorldObjects[slot]);
    s.WorldObjects[slot] = o;
    s.nbWorldObjects = slot + 1;
  }
  return true;
}

bool LoadAddedObjects(QORReader& r) {
  QOR& s = r.s;
  const QORHeader& h = s.Header;
  r.section = "added objects";
  if (h.AddedObjectsMode <= 0) return true;
  Records rec;
  if (!begin_records(r, h.AddedObjectsMode, 1, r.addedBase, 8, rec)) return false;
  const int layout = plain_layout(h) ? LZ_RAW : h.PackMode ? LZ_QUANTISED : LZ_FULL;
  for (int64_t i = 0; i < rec.n; i++) {
    const int slot = r.addedBase + (int)i;
    CObject3D* o = new CObject3D();
    drop_mesh(s.AddedObjects[slot]);
    s.AddedObjects[slot] = o;
    s.nbAddedObjects = slot + 1;
    if (layout == LZ_RAW || rec.packed) {
      // Records of one shared block carry no normals or colours.
      QORValues k{r, rec.packed};
      if (!ReadAddedRecord(k, o, layout, slot, !rec.packed)) return false;
    } else if (h.RawContainers) {
      if (!launch_job(r, RecordKind::ADDED, slot, nullptr, o)) return false;
    } else {
      const size_t recordAt = r.in.pos;
      Inflate* packed = take_packed(r);
      if (!packed) return false;
      s.LZGetAdded(slot, o, layout, packed, (int)r.flags, r.textureBase, &s, recordAt, r.section);
    }
  }
  return true;
}

namespace {

// In a quantised package with lit copies, the faces of an UNDERWATER world
// object's copy that name no lightmap take lightmap 1. It runs once the
// jobs that read the objects and their copies are joined. A merge load
// cleared the precalculation version, so merged names mark nothing.
void mark_underwater(QORReader& r) {
  QOR& s = r.s;
  if (!s.Header.PackMode || !s.Header.PrecalcMode) return;
  for (int i = r.worldBase; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.WorldObjects[i];
    CObject3D* copy = s.WorldPrecalcObjects[i];
    if (!o || !copy || !str_cmp_match(o->Name, "UNDERWATER")) continue;
    for (int f = 0; f < copy->nFaces; f++)
      if (copy->Faces[f].nL == 0) copy->Faces[f].nL = 1;
  }
}

}  // namespace

bool LoadMisc(QORReader& r) {
  QOR& s = r.s;
  const QORHeader& h = s.Header;
  r.section = "added tags";
  const size_t tags = h.MiscLevel >= 3 ? QOR_MAX_OBJECTS : 2048;
  if (!r.in.read(s.AddedTagBytes, tags)) return r.ok();
  r.section = "lights";
  if (h.LightsMode > 0 && !read_lights(r)) return false;
  r.section = "skeletons";
  if (!ReadBoneTrees(r)) return false;
  r.section = "node lists";
  if (h.NodeListsMode && !ReadNodeGraphs(r)) return false;
  if (!r.ok() || !r.joinJobs()) return false;  // the meshes the lists below name are whole
  mark_underwater(r);
  if (h.WorldMorphs && !read_morphs(r)) return false;
  if (h.AddedSecondMeshes && !read_second_meshes(r)) return false;
  if (h.SkinningMode && !read_skinning(r)) return false;
  if (!r.joinJobs()) return false;  // the morph keys, meshes and weights the lists handed to jobs
  return true;
}
