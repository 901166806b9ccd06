// Particle slots filled from the scene: a cloud layer scattered by a grey
// map, grass on the faces of one texture of a world object, and fire
// particles on a lattice over the visible objects and clones
// (petalsGenerate), with the export settings that go with it (stored only:
// there is no export). The systems are built by effects/generators.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effects/generators.h"
#include "effects/particles.h"
#include "effects/particles_draw.h"
#include "formats/imagefiles.h"
#include "formats/jpeg2000.h"
#include "formats/png.h"
#include "mesh/object3d.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/builtins/scene_effect_rows.h"
#include "scene/classQOR.h"
#include "scene/lighting/lighting.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/fault.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/startup_state.h"

using qor::registry_rows::as_int;
using namespace qor::rt;

// The export settings: stored, read by nothing else (PositionFBX and
// COLOR_PARTICLES are start-up state, script/runtime/startup_state.h).
float RadiusFBX = 0.0f;
int32_t GEN_FBX = 0;
// The lattice generator's settings and the vertex function.
int32_t GETMAP_PARTICLES = 0;
int32_t NT_PARTICLES = 0;
Fonction* processs_vertices_function = nullptr;

namespace {

// Where a clone record keeps its pre-shader and generation functions.
constexpr int kClonePreShader = 0;
constexpr int kCloneGenerate = 5;
constexpr int kCloneWorld = 1, kCloneAdded = 2, kCloneAddedMorph = 3;

int I(const Variable* v, int k) { return v[k].value_int; }
float F(const Variable* v, int k) { return v[k].value_float; }

// ---- clouds ----

bool has_ext(const char* name, const char* ext) {
  const char* dot = std::strrchr(name, '.');
  return dot && strcasecmp(dot + 1, ext) == 0;
}

// The map: a file the package embeds under that name, else the file of the
// scene folder. False when it cannot be read.
bool read_map(const char* name, IMAGE_DATAS& img) {
  img = IMAGE_DATAS{};
  if (!name || !*name) return false;
  if (const QORFile* f = builtins::ActingScene() ? builtins::ActingScene()->LoadingInsideFile(name) : nullptr) {
    int bad = -1;
    if (has_ext(name, "png")) bad = _READ_PNG_FROM_MEM(f->data, size_t(f->size), &img, 0, 255);
    else if (has_ext(name, "jp2") || has_ext(name, "j2k")) bad = READ_JPEG2000(f->data, size_t(f->size), &img, 0, 255);
    if (bad != 0) {
      std::free(img.data);
      img = IMAGE_DATAS{};
    }
    return img.data != nullptr;
  }
  char path[4096];
  if (!ScriptResolvePath(path, sizeof path, SCENE_FOLDER_PREFIX, name)) return false;
  if (!READ_IMG(path, &img, 0)) img = IMAGE_DATAS{};
  return img.data != nullptr;
}

size_t pixel_bytes(const IMAGE_DATAS& img) {
  if (img.width <= 0 || img.height <= 0) return 0;
  return size_t(img.width) * size_t(img.height) * (img.grayscale ? 1 : 4);
}

// cnt, file_name, nt, dim, high: the clouds placed; 0 (slot untouched) for
// a slot outside 0..127 or a map that cannot be read or holds fewer than
// 65,536 pixel bytes.
int32_t create_clouds(Variable* v) {
  const int cnt = I(v, 0);
  if (cnt < 0 || cnt >= PARTICLE_SLOTS) return 0;
  IMAGE_DATAS img;
  if (!read_map(v[1].text, img)) return 0;
  if (pixel_bytes(img) < size_t(CLOUD_MAP_BYTES)) {
    std::free(img.data);
    return 0;
  }
  particules* s = ParticleSystemInit(cnt, CLOUD_COUNT);
  int placed = 0;
  if (s) {
    ParticleHold hold(*s);
    s->latepass = 1;
    placed = CloudsGenerate(*s, img.data, F(v, 3), F(v, 4), I(v, 2));
    ParticlesSetStatic(*s);
  }
  std::free(img.data);
  return placed;
}

// ---- grass ----

// Whether a world object other than O covers P: P strictly inside its x
// and z bounds, the vertical segment P.y - 2 .. P.y + 2 meeting one of its
// faces below P (smaller y) of another texture than nt.
bool covered(QOR& q, const CObject3D* O, const CVector& P, int nt) {
  for (int i = 0; i < q.nbWorldObjects; i++) {
    const CObject3D* w = q.WorldObjects[i];
    if (!w || w == O) continue;
    if (!(P.x > w->XMin && P.x < w->XMax && P.z > w->ZMin && P.z < w->ZMax)) continue;
    MeshHit hit;
    const CVector A{P.x, P.y - 2.0f, P.z}, B{P.x, P.y + 2.0f, P.z};
    if (!w->IntersectObjet(A, B, A, hit)) continue;
    return hit.point.y < P.y && hit.face >= 0 && w->Faces[hit.face].nT != nt;
  }
  return false;
}

// cnt, n, nt, ntgrass: 0; nothing for a slot outside 0..127, an empty or
// unknown world object, or a system past GRASS_MAX_PARTICLES.
int32_t create_grass(Variable* v) {
  QOR* q = builtins::ActingScene();
  const int cnt = I(v, 0), nt = I(v, 2);
  CObject3D* O = builtins::World(I(v, 1));
  if (!q || !O || cnt < 0 || cnt >= PARTICLE_SLOTS) return 0;
  O->Calculate();
  const int samples = GrassSamplesPerFace(*O);
  const int64_t cap = int64_t(GrassFaces(*O, nt)) * samples;
  if (cap > GRASS_MAX_PARTICLES) return 0;
  particules* s = ParticleSystemInit(cnt, int(cap));
  if (!s) return 0;
  ParticleHold hold(*s);
  const CVector day{q->DaylightColor.x, q->DaylightColor.y, q->DaylightColor.z};
  GrassGenerate(
      *s, *O, nt, I(v, 3), samples, day, [&](const CVector& P) { return covered(*q, O, P, nt); },
      [&](const CVector& P) {
        CVector p = P;
        return qor_lighting::ExteriorLighted(*q, p) == 1;
      });
  ParticlesSetStatic(*s);
  return 0;
}

// ---- the lattice over the scene ----

bool nav_named(const CObject3D& o) { return std::strncmp(o.Name, "NAV", 3) == 0; }

// A face's texel from its texture slot; false when the slot has no pixels.
bool face_texel(const CFace& f, float u, float w, CVector& rgb) {
  QOR* q = builtins::ActingScene();
  if (!q || f.nT < 0 || f.nT >= QOR_TEXTURE_SLOTS) return false;
  const InfoTexture& t = q->Textures[f.nT];
  if (!t.used || !t.pixels || t.width < 1 || t.height < 1) return false;
  const int x = int(u * float(t.width)) % t.width, y = int(w * float(t.height)) % t.height;
  if (x < 0 || y < 0) return false;
  const uint8_t* px = t.pixels + (size_t(y) * size_t(t.width) + size_t(x)) * 4;
  rgb = {float(px[0]), float(px[1]), float(px[2])};
  return true;
}

void bind_vector(Variable& p, CVector& storage) {
  p.data_float = &storage.x;
  p.data_int = reinterpret_cast<int32_t*>(&storage.x);
  p.length = int32_t(sizeof(CVector));
  p.owned = 0;
  p.shared_text = 1;
}

// Calls f(clone) when f takes one int; its answer, 1 when it cannot be
// called.
int call_generation(Fonction* f, int clone) {
  if (!f || f->nparams != 1 || f->params[0].type != VAR_INT || ScriptFaultPending()) return 1;
  f->params[0].value_int = clone;
  Fonction* const caller = function_in_execution;
  function_in_execution = f;
  const int r = f->intExecute(nullptr, nullptr);
  function_in_execution = caller;
  return r;
}

bool vertex_function_fits(const Fonction* f) {
  return f && f->nparams == 3 && f->params[0].type == VAR_INT && f->params[1].type == VAR_STRUCT &&
         f->params[2].type == VAR_STRUCT;
}

CMatrix placement(const CVector& coo, const CVector& rot) {
  CMatrix M;
  M.Id();
  M.RotationDegre(rot.x, rot.y, rot.z);
  M.Translation(coo.x, coo.y, coo.z);
  return M;
}

// A clone of an added object through the vertex function: each vertex's
// flag is the function's answer, a face is tagged when one of its vertices
// is flagged.
void clone_through_vertices(particules& s, CObject3D& o, const QORClone& c, float density,
                            const LatticeSettings& k) {
  Fonction* f = processs_vertices_function;
  const CMatrix M = placement(c.position, c.rotation);
  o.Modified.Touch();  // the calculated positions are rewritten below
  for (int j = 0; j < o.nVertices && !ScriptFaultPending(); j++) {
    CVertex& x = o.Vertices[j];
    x.Calc2 = x.Stok;
    x.Calc = x.Stok * M;
    f->params[0].value_int = j;
    bind_vector(f->params[1], x.Calc2);
    bind_vector(f->params[2], x.Calc);
    Fonction* const caller = function_in_execution;
    function_in_execution = f;
    x.tag = f->intExecute(nullptr, nullptr);
    function_in_execution = caller;
  }
  for (int i = 0; i < o.nFaces; i++) {
    CFace& face = o.Faces[i];
    face.tag = (o.Vertices[face.n0].tag || o.Vertices[face.n1].tag || o.Vertices[face.n2].tag) ? 1 : 0;
  }
  AddParticlesProcess(s, o, density, c.position, c.rotation, k);
}

void generate_clone(QOR& q, particules& s, int ci, float density, const LatticeSettings& k) {
  const QORClone& c = q.Clones[ci];
  if (c.object < 0) return;
  if (c.type == kCloneWorld || c.type == kCloneAddedMorph) {
    CObject3D* o = c.type == kCloneWorld ? builtins::World(c.object) : builtins::Added(c.object);
    if (o && o->nKeys > 0)
      AddParticlesMorph(s, *o, density, c.key1, c.key2, c.interpolation, c.position, c.rotation, k);
    return;
  }
  if (c.type != kCloneAdded) return;
  CObject3D* o = builtins::Added(c.object);
  if (!o) return;
  if (auto* gen = static_cast<Fonction*>(c.functions[kCloneGenerate])) {
    if (call_generation(gen, ci) == 0) return;
  }
  if (vertex_function_fits(processs_vertices_function)) {
    clone_through_vertices(s, *o, c, density, k);
  } else {
    AddParticlesCooRot(s, *o, density, c.position, c.rotation, k);
  }
}

// cnt, r, g, b, density, option, nt: 0; an empty slot (or one outside
// 0..127) is refused with nothing changed.
int32_t generate(Variable* v) {
  QOR* q = builtins::ActingScene();
  particules* s = ParticleSystem(I(v, 0));
  if (!q || !s) return 0;
  ParticleHold hold(*s);
  s->active = 1;
  s->size = 4.0f;
  s->animfunc = nullptr;
  s->local = s->force = {0, 0, 0};
  s->latepass = 0;
  s->hasgrass = 0;
  s->nbparts = 0;
  s->uplimit = -100.0f;
  COLOR_PARTICLES = {F(v, 1), F(v, 2), F(v, 3)};
  GETMAP_PARTICLES = I(v, 5);
  NT_PARTICLES = I(v, 6);
  const float density = F(v, 4);
  LatticeSettings k;
  k.colour = COLOR_PARTICLES;
  k.option = GETMAP_PARTICLES;
  k.nt = NT_PARTICLES;
  k.texel = face_texel;
  for (int i = 0; i < q->nbWorldObjects; i++) {
    CObject3D* o = q->WorldObjects[i];
    if (o && q->WorldVisible[i] && !nav_named(*o)) AddParticlesCalc(*s, *o, density, k);
  }
  for (int i = 0; i < q->nbAddedObjects; i++) {
    CObject3D* o = q->AddedObjects[i];
    if (!o || !q->AddedVisible[i] || nav_named(*o)) continue;
    CObject3D* imp = o->Impostor >= 0 ? builtins::Added(o->Impostor) : nullptr;
    if (o->Impostor < 0) AddParticlesCalc(*s, *o, density, k);
    else if (imp) AddParticlesCooRot(*s, *imp, density, o->Coo, o->Rot, k);
  }
  for (int c = 0; c < q->nbClones; c++) generate_clone(*q, *s, c, density, k);
  return 0;
}

// ---- export settings ----

Fonction* user_function(const char* name) {
  if (!name || std::strcmp(name, "NULL") == 0 || !AnimProg) return nullptr;
  return ProgramUserFunction(AnimProg, name);
}

int32_t set_vertices_function(Variable* v) {
  processs_vertices_function = user_function(v[0].text);
  return 0;
}

int32_t set_generation(Variable* v) {
  QOR* q = builtins::ActingScene();
  Fonction* pre = user_function(v[0].text);
  if (!q || !pre) return 0;
  Fonction* gen = user_function(v[1].text);
  for (int c = 0; c < q->nbClones; c++) {
    QORClone& k = q->Clones[c];
    if (k.type == kCloneAdded && k.functions[kClonePreShader] == pre) k.functions[kCloneGenerate] = gen;
  }
  return 0;
}

int32_t radius_fbx(Variable* v) {
  PositionFBX = Camera;
  RadiusFBX = F(v, 0);
  return 0;
}

int32_t position_fbx(Variable* v) {
  PositionFBX = {F(v, 0), F(v, 1), F(v, 2)};
  return 0;
}

int32_t generating_fbx(Variable*) { return GEN_FBX; }
int32_t generate_fbx(Variable*) { return 0; }

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kCloudsGrassIntRows[] = {
    {"petalsCreateClouds", as_int<create_clouds>},
    {"petalsCreateFurOrGrass", as_int<create_grass>},
    {"petalsGenerate", as_int<generate>},
    {"setVerticesFunctionGenerate", as_int<set_vertices_function>},
    {"setVerticesFunctionGenerateFBX", as_int<set_vertices_function>},
    {"functionCloneFBX", as_int<set_vertices_function>},
    {"functionClonePreGenerateFBX", as_int<set_generation>},
    {"radiusFBX", as_int<radius_fbx>},
    {"positionFBX", as_int<position_fbx>},
    {"generatingFBX", as_int<generating_fbx>},
    {"generateFBX", as_int<generate_fbx>},
};

}  // namespace

void CloudGrassBuiltinsInstall() { qor::registry::bind_builtins(kCloudsGrassIntRows); }
