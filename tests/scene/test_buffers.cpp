// The buffers a load builds: world objects from their lit copies, added
// objects by kind with their effect slot, parts numbered for shadow-mapped
// objects, reflection buffers, and (SceneGL*) packages loaded and drawn on
// the GL driver against their meshes drawn one texture at a time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "formats/image.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "render/api/lightmap_tile.h"
#include "render/api/vertexbuffer.h"
#include "render/shader/vertexprogram.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "scene/bounds.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/effect_slots.h"
#include "scene/lighting/lighting_internal.h"
#include "scene/postload.h"
#include "gl_scene.h"
#include "scene_fixture.h"
#include "tests/mesh/bsp/shadow_scene.h"
#include "tests/support/quads.h"
#include "tests/support/support.h"

namespace {

using scenetest::TempPath;

constexpr int kW = 32, kH = 32;

// The shared quad strip with a name and normals of its own winding.
CObject3D* quads(const char* name, int n, const std::vector<int>& textures, float z = 0.5f) {
  CObject3D* o = qor_test::quads(n, textures, z);
  memset(o->Name, 0, sizeof o->Name);
  strncpy(o->Name, name, sizeof o->Name - 1);
  o->CalculateNormals(-1);
  return o;
}

void free_mesh(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

std::vector<CIndicesSE> ranges(const CVertexBuffer* vb) {
  std::vector<CIndicesSE> out;
  for (const CElement<CIndicesSE*>* e = vb->Groups.first; e; e = e->next) out.push_back(*e->data);
  return out;
}

int indexed_faces(const CVertexBuffer* vb) {
  int n = 0;
  for (const CIndicesSE& g : ranges(vb)) n += (g.end_index - g.start_index) / 3;
  return n;
}

// A scene with one world object (its lit copy beside it) and added objects,
// saved with its lighting and loaded back into a new scene.
struct SavedScene {
  std::unique_ptr<QOR> source = std::make_unique<QOR>();
  std::unique_ptr<QOR> loaded = std::make_unique<QOR>();
  std::string path;

  explicit SavedScene(const std::string& name) : path(TempPath(name + ".qor")) {
    QOR& s = *source;
    s.WorldObjects[0] = quads("ground", 4, {0, 1}, 0.7f);
    s.WorldPrecalcObjects[0] = quads("ground", 4, {0, 1}, 0.7f);
    s.nbWorldObjects = 1;
    s.AddedObjects[0] = quads("crate", 6, {0, 1, 2}, 0.4f);
    s.nbAddedObjects = 1;
    // A package brings its lighting only with at least one lightmap page.
    s.nbLightmaps = 1;
    s.Lightmaps[0].factor = 4;
    s.Lightmaps[0].pixels = static_cast<uint8_t*>(calloc(16 * 16 * 4, 1));
  }
  void add(CObject3D* o) { source->AddedObjects[source->nbAddedObjects++] = o; }
  bool load(uint32_t flags, bool* lighting = nullptr, int saveFlags = 0) {
    if (source->Save(path.c_str(), true, 0, false, saveFlags) != QOR_SAVE_OK) return false;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool lit = loaded->Load("memory", bytes.data(), int(bytes.size()), flags);
    if (lighting) *lighting = lit;
    return loaded->LoadError[0] == 0;
  }
  ~SavedScene() {
    QOR& s = *source;
    for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
      free_mesh(s.WorldObjects[i]);
      free_mesh(s.WorldPrecalcObjects[i]);
      free_mesh(s.AddedObjects[i]);
    }
    s.nbWorldObjects = s.nbAddedObjects = 0;
    free(s.Lightmaps[0].pixels);
    s.Lightmaps[0].pixels = nullptr;
    loaded->Clean();
    remove(path.c_str());
  }
};

}  // namespace

// ---------------------------------------------------------------- CPU side

TEST(SceneBuffers, PartsOfAMeshAreNumberedIntoTheLightmapWord) {
  CObject3D* o = quads("parts", 3, {0});
  // Quads 0 and 1 touch at x = -1/3; move quad 2 away so it stands alone.
  for (int v = 8; v < 12; v++) o->Vertices[v].Stok.y += 5;
  o->Vertices[8].Stok.x += 0.01f;  // and share no corner
  for (int v = 8; v < 12; v++) o->Vertices[v].Stok.x += 3;
  // Quads 0 and 1 share no vertex index either: join them along 1-2.
  o->Faces[2].Init(2, 1, 5);
  o->Faces[3].Init(2, 5, 6);
  o->SetFaces();
  tagNL(o);
  std::vector<int> parts;
  for (int f = 0; f < o->nFaces; f++) parts.push_back(o->Faces[f].nL);
  EXPECT_EQ(parts, (std::vector<int>{1, 1, 1, 1, 2, 2}));
  for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag, 0);
  free_mesh(o);
}

TEST(SceneBuffers, ReflectionBufferKeepsTheFacesAboveThePlane) {
  auto scene = std::make_unique<QOR>();
  QOR& s = *scene;
  CObject3D* o = quads("mirror", 2, {0});  // y from -0.8 to 0.8
  o->nPlanes = 1;
  struct Case {
    CPlane plane;
    int faces;  // faces kept; 0: the fallback comes back
  };
  const Case cases[] = {
      {{0, 1, 0, 1.0f}, 4},    // every corner above y = -1
      {{0, 1, 0, 0.0f}, 4},    // each triangle has a corner at y = 0.8
      {{0, 1, 0, -0.8f}, 0},   // corners on the plane y = 0.8 or below it
      {{0, -1, 0, -0.8f}, 0},  // the same seen from below y = -0.8
      {{1, 0, 0, 0.0f}, 2},    // the right quad only
  };
  CVertexBuffer fallback;
  for (const Case& c : cases) {
    o->Planes[0] = c.plane;
    CVertexBuffer* vb = s.CreateReflectVB(o, &fallback);
    if (c.faces == 0) {
      EXPECT_EQ(vb, &fallback);
      continue;
    }
    ASSERT_NE(vb, &fallback);
    EXPECT_EQ(indexed_faces(vb), c.faces);
    DELETEVERTEXBUFFER(vb);
  }
  o->nPlanes = 0;  // not reflective
  EXPECT_EQ(s.CreateReflectVB(o, &fallback), &fallback);
  free_mesh(o);
}

TEST(SceneBuffers, AddedObjectsByNameAndKind) {
  struct Case {
    const char* name;
    int status;
    int vertices;  // sprite objects: vertex count; 0 a plain quad pair
    int texture;   // texture of every face after the build
    int texture2;  // second texture after the build (-2: nT + 448)
  };
  const Case cases[] = {
      {"TAG", 0, 0, 1023, 1023},      {"the NAV mesh", 0, 0, 1023, 1023}, {"TAGS", 0, 0, 3, -2},
      {"crate", 0, 0, 3, -2},         {"glass", STATUS_GLASS, 0, 3, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = std::make_unique<QOR>();
    QOR& s = *scene;
    s.Settings.enviroTexture = 17;
    CObject3D* o = quads(c.name, 1, {3});
    o->Status = c.status;
    s.AddedObjects[0] = o;
    s.nbAddedObjects = 1;
    s.CreateVertexBufferAdded(0);
    ASSERT_TRUE(s.AddedVB[0]);
    for (int f = 0; f < o->nFaces; f++) {
      EXPECT_EQ(o->Faces[f].nT, c.texture);
      EXPECT_EQ(o->Faces[f].nT2, c.texture2 == -2 ? c.texture + 448 : c.texture2);
    }
    EXPECT_EQ(s.AddedDrawClass[0], c.status == STATUS_GLASS ? -1 : 0);
    EXPECT_EQ(indexed_faces(s.AddedVB[0]), o->nFaces);
    s.Clean();
  }
}

TEST(SceneBuffers, SpriteCornerOffsets) {
  struct Case {
    int status, vertices, offset_vertices;
  };
  const Case cases[] = {{STATUS_SPRITE_TRIANGLES, 7, 6}, {STATUS_SPRITE_QUADS, 4, 0}, {STATUS_SPRITE_QUADS, 11, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertices);
    auto scene = std::make_unique<QOR>();
    QOR& s = *scene;
    CObject3D* o = new CObject3D;
    o->Init(c.vertices, 1);
    for (int v = 0; v < c.vertices; v++) {
      memset((void*)&o->Vertices[v], 0, sizeof(CVertex));
      o->Vertices[v].Map2 = {9, 9};
    }
    memset((void*)&o->Faces[0], 0, sizeof(CFace));
    o->Faces[0].Init(0, 1, 2);
    o->Status = c.status;
    s.AddedObjects[0] = o;
    s.nbAddedObjects = 1;
    s.CreateVertexBufferAdded(0);
    ASSERT_TRUE(s.AddedVB[0]);
    // The shared-vertex switch is not kept on the buffer.
    const uint32_t format = c.status == STATUS_SPRITE_TRIANGLES ? FORMAT_SPRITE_TRIANGLES : FORMAT_SPRITE_QUADS;
    EXPECT_EQ(s.AddedVB[0]->Type, format & ~0x800000u);
    for (int v = 0; v < c.vertices; v++) {
      const bool offset = v < c.offset_vertices;
      EXPECT_EQ(o->Vertices[v].Map2.x == 9, !offset) << v;
    }
    if (c.status == STATUS_SPRITE_TRIANGLES) {
      EXPECT_EQ(o->Vertices[1].Map2.x, 1.732050895690918f);
      EXPECT_EQ(o->Vertices[0].Map2.y, -2.0f);
    }
    s.Clean();
  }
}

TEST(SceneBuffers, LoadBuildsWorldAndAddedBuffers) {
  SavedScene t("buffers_load");
  bool lighting = false;
  ASSERT_TRUE(t.load(0, &lighting)) << t.loaded->LoadError;
  EXPECT_TRUE(lighting);
  QOR& l = *t.loaded;
  EXPECT_EQ(l.SuperRendu, 1);
  ASSERT_TRUE(l.WorldVB[0]);
  EXPECT_EQ(l.WorldVB[0]->Type, uint32_t(FORMAT_WORLD_LIGHTMAPPED));
  EXPECT_EQ(indexed_faces(l.WorldVB[0]), l.WorldPrecalcObjects[0]->nFaces);
  EXPECT_EQ(l.WorldShadowVB[0], l.WorldVB[0]);  // not reflective
  ASSERT_TRUE(l.AddedVB[0]);
  EXPECT_EQ(indexed_faces(l.AddedVB[0]), l.AddedObjects[0]->nFaces);
  EXPECT_EQ(ranges(l.AddedVB[0]).size(), 3u);
  EXPECT_EQ(l.WorldVisible[0], 1);
  EXPECT_STREQ(l.LoadNote, "");

  // Precalculated objects without lightmaps: the lightmaps are computed at
  // load on the worker pool, and the lit copies carry their numbers (with
  // no light in the scene, every face is on the unlit lightmap 0 and keeps
  // its block's second map).
  SavedScene unlit("buffers_unlit");
  ASSERT_TRUE(unlit.load(0, &lighting, QOR_SAVE_NO_LIGHTMAPS));
  EXPECT_TRUE(lighting);
  EXPECT_TRUE(unlit.loaded->WorldVB[0]);
  EXPECT_STREQ(unlit.loaded->LoadNote, "");
  EXPECT_GT(unlit.loaded->LightingWorkers, 0);
  ASSERT_TRUE(unlit.loaded->WorldPrecalcObjects[0]);
  EXPECT_GE(unlit.loaded->WorldObjects[0]->Faces[0].nL, 8);
  EXPECT_EQ(unlit.loaded->WorldPrecalcObjects[0]->Faces[0].nL, 0);
  EXPECT_GE(unlit.loaded->WorldPrecalcObjects[0]->Faces[0].nLV, 9);
  EXPECT_GT(unlit.loaded->NextLightmap, 8);
}

// A block of side 2 centred on the origin, its faces turned out.
CObject3D* block(CVector lo = {-1, -1, -1}, CVector hi = {1, 1, 1}) {
  std::vector<CVector> p;
  std::vector<int> t;
  shadow::BoxMesh({lo, hi}, p, t);
  CObject3D* o = new CObject3D;
  o->Init(int(p.size()), int(t.size() / 3));
  memset((void*)o->Vertices, 0, sizeof(CVertex) * p.size());
  memset((void*)o->Faces, 0, sizeof(CFace) * (t.size() / 3));
  for (size_t i = 0; i < p.size(); i++) o->Vertices[i].Stok = p[i];
  // Faces turned out of the block (the reverse of the box mesh's winding).
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].Init(t[3 * f], t[3 * f + 2], t[3 * f + 1]);
  memset(o->Name, 0, sizeof o->Name);
  strncpy(o->Name, "block", sizeof o->Name - 1);
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

// A white point light of range 100.
static void white_light(QOR& s, int l, const CVector& at) {
  s.Lights[l].Position = at;
  s.Lights[l].Color[0] = s.Lights[l].Color[1] = s.Lights[l].Color[2] = 1;
  s.Lights[l].Range = 100;
  s.Lights[l].Enabled = 1;
}

// The source saved with a lightmap page but no lightmaps (the load must
// compute them) and loaded into `loaded`; false when the load refused it.
static bool load_without_lightmaps(QOR& source, QOR& loaded, const std::string& path) {
  source.nbLightmaps = 1;
  source.Lightmaps[0].factor = 4;
  source.Lightmaps[0].pixels = static_cast<uint8_t*>(calloc(16 * 16 * 4, 1));
  const int saved = source.Save(path.c_str(), true, 0, false, QOR_SAVE_NO_LIGHTMAPS);
  free(source.Lightmaps[0].pixels);
  source.Lightmaps[0].pixels = nullptr;
  if (saved != QOR_SAVE_OK) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return loaded.Load("memory", bytes.data(), int(bytes.size()), 0) && loaded.LoadError[0] == 0;
}

// A light without a tree (none built, or one past the tree table) shadows
// nothing: every face it reaches keeps its bit; the sun in the first slot
// without its tree likewise. A light out of reach, or an empty slot, lights
// nothing.
TEST(SceneBuffers, LightsWithoutATreeLightWhatTheyReach) {
  struct Case {
    int slots[3];
    CVector light;
    int mask;  // of every face
  } cases[] = {
      {{0, -1, -1}, {3, 2, 1}, 1},
      {{-1, 0, -1}, {3, 2, 1}, 2},
      {{LIGHT_SUN, 0, -1}, {3, 2, 1}, 3},
      {{0, -1, -1}, {40, 0, 0}, 0},  // past 2.5 light reach units
      {{0, -1, -1}, {3, 9, 1}, 0},   // more than 0.7 of one above
      {{-1, -1, LIGHT_SUN}, {3, 2, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    auto scene = std::make_unique<QOR>();
    QOR& s = *scene;
    s.WorldObjects[0] = block();
    s.nbWorldObjects = 1;
    for (int k = 0; k < 3; k++) s.WorldObjects[0]->Params[LIGHT_BLOCK_LIGHTS + k] = c.slots[k];
    s.Lights[0].Position = c.light;
    s.nbLights = 1;
    ASSERT_FALSE(s.BSPLights[0]);
    CGenerator* g = nullptr;
    ASSERT_TRUE(PrepareLitCopy(s, 0, 1, s.BSPLights, nullptr, &g));
    const CObject3D* p = s.WorldPrecalcObjects[0];
    ASSERT_TRUE(p);
    for (int f = 0; f < p->nFaces; f++) EXPECT_EQ(p->Faces[f].tag & 7, c.mask) << f;
    delete g;
    s.Clean();
  }
}

// A mesh whose faces already carry their lit-by masks becomes the object's
// prepared copies: each face takes the lightmap of its combination, the
// copies take the mesh's placement and are white; only mode 1 builds.
TEST(SceneBuffers, PreparedCopiesFromAnAlreadyLitMesh) {
  constexpr int kOffset[8] = {0, 0, 2, 3, 4, 5, 6, 7};
  for (int mode : {1, 0}) {
    for (int bump : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << ", bump " << bump);
      auto scene = std::make_unique<QOR>();
      QOR& s = *scene;
      s.WorldObjects[0] = block();
      s.nbWorldObjects = 1;
      s.BumpMode = bump;
      CObject3D* lit = block();
      lit->Coo = {1, 2, 3};
      lit->Rot = {0, 90, 0};
      for (int f = 0; f < lit->nFaces; f++) {
        lit->Faces[f].tag = f % 8;
        lit->Faces[f].nL = 16;
        lit->Vertices[lit->Faces[f].n0].SetDiffuse(0.5f, 0.25f, 0.125f, 1);
      }
      s.CreateVertexBufferc(0, mode, lit);
      const CObject3D* p = s.WorldPrecalcObjects[0];
      if (mode != 1) {
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(lit->Faces[1].nL, 16);
      } else {
        for (int f = 0; f < lit->nFaces; f++) {
          const int m = f % 8;
          EXPECT_EQ(lit->Faces[f].nLV, 17) << f;
          EXPECT_EQ(lit->Faces[f].nL, m ? 16 + kOffset[m] : 0) << f;
        }
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Coo.y, 2);
        EXPECT_EQ(p->Rot.y, 90);
        std::set<int> lightmaps;
        for (int f = 0; f < p->nFaces; f++) lightmaps.insert(p->Faces[f].nL);
        std::set<int> want;
        for (int f = 0; f < lit->nFaces; f++) want.insert(lit->Faces[f].nL);
        EXPECT_EQ(lightmaps, want);
        for (int v = 0; v < p->nVertices; v++) EXPECT_EQ(p->Vertices[v].Diffuse.g, 1) << v;
        EXPECT_EQ(s.WorldSecondObjects[0] != nullptr, bump == 1);
        // The object's own copy passed back in is replaced, not read freed.
        s.CreateVertexBufferc(0, 1, s.WorldPrecalcObjects[0]);
        ASSERT_TRUE(s.WorldPrecalcObjects[0]);
        EXPECT_EQ(s.WorldPrecalcObjects[0]->Coo.z, 3);
      }
      free_mesh(lit);
      s.Clean();
    }
  }
}

// A package that brings its lit copies and lights but no lightmaps: the load
// computes the lightmaps, and each lit copy is the object split by its
// lights' trees. A box between two lights: each face's group in the drawing
// buffer carries the on/off combination of the box's light slots that the
// face's outward side sees, and shows that combination's lightmap.
TEST(SceneBuffers, LoadSplitsTheWorldBuffersPerLightCombination) {
  auto source = std::make_unique<QOR>();
  auto loaded = std::make_unique<QOR>();
  const std::string path = TempPath("buffers_split.qor");
  QOR& s = *source;
  s.WorldObjects[0] = block();
  s.WorldPrecalcObjects[0] = block();
  s.nbWorldObjects = 1;
  const CVector lights[2] = {{5, 5, 5}, {-5, 5, 5}};
  for (int l = 0; l < 2; l++) white_light(s, l, lights[l]);
  s.nbLights = 2;
  QOR& l = *loaded;
  ASSERT_TRUE(load_without_lightmaps(s, l, path)) << l.LoadError;
  const CObject3D* o = l.WorldObjects[0];
  const CObject3D* p = l.WorldPrecalcObjects[0];
  ASSERT_TRUE(o && p && l.WorldVB[0]);
  ASSERT_GE(o->Faces[0].nL, 8) << "the load computed the lightmaps";

  // The face's side of the box, and the slots' lights that side faces.
  auto combination = [&](const CFace& f) {
    const CVector c = (p->Vertices[f.n0].Stok + p->Vertices[f.n1].Stok + p->Vertices[f.n2].Stok) * (1.0f / 3.0f);
    CVector n{0, 0, 0};
    if (std::fabs(c.x) > 0.999f) n.x = c.x > 0 ? 1.0f : -1.0f;
    else if (std::fabs(c.y) > 0.999f) n.y = c.y > 0 ? 1.0f : -1.0f;
    else n.z = c.z > 0 ? 1.0f : -1.0f;
    int m = 0;
    for (int k = 0; k < 3; k++) {
      const int q = o->Params[LIGHT_BLOCK_LIGHTS + k];
      if (q >= 0 && q < 2 && dot(n, l.Lights[q].Position - c) > 0) m |= 1 << k;
    }
    return m;
  };
  // Page of each combination within a patch's block of eight.
  constexpr int kPage[8] = {-1, 0, 2, 3, 4, 5, 6, 7};
  std::set<int> seen;
  for (int f = 0; f < p->nFaces; f++) {
    const CFace& F = p->Faces[f];
    const int m = combination(F);
    SCOPED_TRACE(f);
    EXPECT_EQ(F.tag & 7, m);
    EXPECT_GE(F.nLV, 9) << "the second lightmap is the block's direction map";
    EXPECT_EQ(F.nL, m ? F.nLV - 1 + kPage[m] : 0);
    seen.insert(m);
  }
  EXPECT_GE(seen.size(), 3u) << "faces lit by one light, by the other and by both";
  // The buffer's groups, read back: each carries a combination and the atlas
  // page of a face of that combination.
  ASSERT_TRUE(l.RenderApi);
  std::set<std::pair<int, int>> pages;
  for (int f = 0; f < p->nFaces; f++) {
    const CLightmap* t = l.RenderApi->Atlas->Tile(p->Faces[f].nL);
    ASSERT_TRUE(t) << f;
    pages.insert({p->Faces[f].tag & 7, t->page});
  }
  int faces = 0;
  std::set<int> grouped;
  for (const CIndicesSE& g : ranges(l.WorldVB[0])) {
    EXPECT_TRUE(pages.count({g.part, g.nl})) << "group of combination " << g.part << " on page " << g.nl;
    grouped.insert(g.part);
    faces += (g.end_index - g.start_index) / 3;
  }
  EXPECT_EQ(grouped, seen);
  EXPECT_EQ(faces, p->nFaces);
  loaded->Clean();
  source->Clean();
  remove(path.c_str());
}

TEST(SceneBuffers, LoadFlagBranches) {
  struct Case {
    uint32_t flags;
    bool buffers;
    int super_rendu;
  };
  const Case cases[] = {
      {0, true, 1},
      {LOAD_KEEP_REALTIME_RESOURCES, true, 1},
      {LOAD_NO_EFFECTS, true, 1},
      {LOAD_DEFER_TEXTURES, true, 1},
      {LOAD_ON_THE_FLY, false, 1},
      {LOAD_NO_DEFER_START, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    SavedScene t("buffers_flags");
    t.source->WorldObjects[0]->nPlanes = 1;
    t.source->WorldObjects[0]->Planes[0] = {0, 1, 0, 0};
    ASSERT_TRUE(t.load(c.flags)) << t.loaded->LoadError;
    QOR& l = *t.loaded;
    EXPECT_EQ(l.SuperRendu, c.super_rendu);
    EXPECT_EQ(l.WorldVB[0] != nullptr, c.buffers);
    EXPECT_EQ(l.AddedVB[0] != nullptr, c.buffers);
    // The reflection block reaches the lit copy in both branches.
    EXPECT_EQ(l.WorldPrecalcObjects[0]->nPlanes, 1);
    if (c.buffers) {
      EXPECT_TRUE(l.WorldReflectBuffer[0]);
      EXPECT_EQ(indexed_faces(l.WorldShadowVB[0]), 8);  // each triangle reaches above y = 0
    }
  }
}

TEST(SceneBuffers, NoBuffersWhenTheLoadIsToldSoOrALitCopyIsEmpty) {
  {
    SavedScene t("buffers_off");
    t.loaded->BuildWorldBuffersOnLoad = 0;
    ASSERT_TRUE(t.load(0));
    EXPECT_FALSE(t.loaded->WorldVB[0]);
    EXPECT_FALSE(t.loaded->AddedVB[0]);
  }
  {
    SavedScene t("buffers_empty_copy");
    CObject3D*& p = t.source->WorldPrecalcObjects[0];
    free_mesh(p);
    p = new CObject3D;  // a lit copy without vertices
    ASSERT_TRUE(t.load(0));
    EXPECT_FALSE(t.loaded->WorldVB[0]);
    EXPECT_FALSE(t.loaded->AddedVB[0]);
    EXPECT_STREQ(t.loaded->LoadNote, "a precalculated world object has no vertices: no vertex buffer was built");
  }
}

// ---------------------------------------------------------------- GL

namespace {

// A package with a light, a block in a room and no lightmaps: the load
// computes the lightmaps and splits the room by the light's tree. On
// the floor's top, the points python3-shapely puts inside the block's
// shadow (its faces projected from the light) lie on pieces without the
// light's bit, whose lightmap is the ambient default; every other point
// lies on a lit piece whose lightmap texel is brighter than the ambient.
TEST(SceneBuffers, LoadedFloorIsDarkerWhereTheBlockShadowsIt) {
  const std::string py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  if (!qor_test::have_python_modules("shapely"))
    QOR_SKIP_OR_FAIL("python3-shapely is not installed");
  auto source = std::make_unique<QOR>();
  auto loaded = std::make_unique<QOR>();
  const std::string path = TempPath("buffers_shadowed.qor");
  QOR& s = *source;
  constexpr float kHalf = 6;
  const CVector L{0.5f, 7, 0.3f}, lift{0, 3, 0};
  // A room seen from inside (its faces turned in), holding the light and
  // the block; its floor at y = 0 receives the shadow.
  CObject3D* room = block({-kHalf, 0, -kHalf}, {kHalf, 8, kHalf});
  for (int f = 0; f < room->nFaces; f++) std::swap(room->Faces[f].n1, room->Faces[f].n2);
  room->SetFaces();
  room->CalculateNormals(-1);
  s.WorldObjects[0] = room;
  s.WorldObjects[1] = block();
  s.WorldObjects[1]->Coo = lift;
  for (int i = 0; i < 2; i++) {
    s.WorldPrecalcObjects[i] = s.WorldObjects[i]->Duplicate2();
    s.WorldPrecalcObjects[i]->InheritSettings(s.WorldObjects[i]);
  }
  s.nbWorldObjects = 2;
  s.InteriorColor = s.AmbientColor;  // the floor's base: a shadowed piece shows the ambient alone
  white_light(s, 0, L);
  s.nbLights = 1;
  QOR& l = *loaded;
  ASSERT_TRUE(load_without_lightmaps(s, l, path)) << l.LoadError;
  ASSERT_TRUE(l.BSPLights[0]) << "the light's tree";
  const CObject3D* floor = l.WorldObjects[0];
  const CObject3D* p = l.WorldPrecalcObjects[0];
  ASSERT_TRUE(floor && p && l.RenderApi);
  int bit = 0;
  for (int k = 0; k < 3; k++)
    if (floor->Params[LIGHT_BLOCK_LIGHTS + k] == 0) bit = 1 << k;
  ASSERT_NE(bit, 0) << "the light is one of the floor's slots";

  // The floor's top as a grid of 48 x 48 cells of 0.25; the block's faces
  // projected from the light onto y = 0, in cells.
  constexpr int kCells = 48;
  constexpr float kCell = 2 * kHalf / kCells;
  const std::string tris = TempPath("floor_shadow.txt");
  {
    std::ofstream out(tris);
    out << kCells << " " << kCells << "\n";
    const CObject3D* b = s.WorldObjects[1];
    for (int f = 0; f < b->nFaces; f++) {
      for (int c : {b->Faces[f].n0, b->Faces[f].n1, b->Faces[f].n2}) {
        const CVector P = b->Vertices[c].Stok + lift;
        const CVector Q = L + (P - L) * (L.y / (L.y - P.y));
        out << (Q.x + kHalf) / kCell << " " << (Q.z + kHalf) / kCell << " ";
      }
      out << "\n";
    }
  }
  const std::string mask = qor_test::run_output(py + " " QOR_SOURCE_DIR "/tests/render/api/shadow_mask.py " + tris);
  remove(tris.c_str());
  ASSERT_EQ(mask.size(), size_t(kCells * kCells)) << mask;

  // The texel of the copy's top piece under a point.
  auto texel = [&](float x, float z, int* tag, int* lightmap) {
    for (int f = 0; f < p->nFaces; f++) {
      const CFace& F = p->Faces[f];
      const CVertex *a = &p->Vertices[F.n0], *b = &p->Vertices[F.n1], *c = &p->Vertices[F.n2];
      if (std::fabs(a->Stok.y) > 1e-4f || std::fabs(b->Stok.y) > 1e-4f || std::fabs(c->Stok.y) > 1e-4f) continue;
      const float d = (b->Stok.x - a->Stok.x) * (c->Stok.z - a->Stok.z) - (c->Stok.x - a->Stok.x) * (b->Stok.z - a->Stok.z);
      if (std::fabs(d) < 1e-9f) continue;
      const float wb = ((x - a->Stok.x) * (c->Stok.z - a->Stok.z) - (c->Stok.x - a->Stok.x) * (z - a->Stok.z)) / d;
      const float wc = ((b->Stok.x - a->Stok.x) * (z - a->Stok.z) - (x - a->Stok.x) * (b->Stok.z - a->Stok.z)) / d;
      if (wb < -1e-4f || wc < -1e-4f || wb + wc > 1 + 1e-4f) continue;
      *tag = F.tag;
      *lightmap = F.nL;
      const CLightmap* t = l.RenderApi->Atlas->Tile(F.nL);
      if (!t || !t->backupRGBA) return -1;
      const int side = t->width * SIZE_LIGHTMAPS / 4;
      const float u = a->Map2.x + wb * (b->Map2.x - a->Map2.x) + wc * (c->Map2.x - a->Map2.x);
      const float v = a->Map2.y + wb * (b->Map2.y - a->Map2.y) + wc * (c->Map2.y - a->Map2.y);
      const int i = std::clamp(int(u * float(side)), 0, side - 1), j = std::clamp(int(v * float(side)), 0, side - 1);
      const uint8_t* px = t->backupRGBA + (size_t(j) * size_t(side) + size_t(i)) * 4;
      return px[0] + px[1] + px[2];
    }
    return -2;
  };
  const CLightmap* ambient = l.RenderApi->Atlas->Tile(0);
  ASSERT_TRUE(ambient && ambient->backupRGBA);
  const int dark = ambient->backupRGBA[0] + ambient->backupRGBA[1] + ambient->backupRGBA[2];
  int shadowed = 0, lit = 0;
  for (int row = 0; row < kCells; row++)
    for (int col = 0; col < kCells; col++) {
      const char m = mask[size_t(row * kCells + col)];
      if (m == '?') continue;
      const float x = -kHalf + (float(col) + 0.5f) * kCell, z = -kHalf + (float(row) + 0.5f) * kCell;
      int tag = -1, lightmap = -1;
      const int value = texel(x, z, &tag, &lightmap);
      SCOPED_TRACE(::testing::Message() << "point " << x << ", " << z);
      ASSERT_GE(value, 0) << "no lit piece of the floor's top here";
      if (m == '1') {
        shadowed++;
        EXPECT_EQ(tag & bit, 0);
        EXPECT_EQ(lightmap, 0);
        EXPECT_EQ(value, dark);
      } else {
        lit++;
        EXPECT_EQ(tag & bit, bit);
        EXPECT_GE(lightmap, 8);
        EXPECT_GT(value, dark);
      }
    }
  EXPECT_GT(shadowed, 30);
  EXPECT_GT(lit, 30);
  loaded->Clean();
  source->Clean();
  remove(path.c_str());
}

// The binary's one context and renderer: a second one would leave the render
// API's set-up (built-in effects, batches, white texture) naming objects of
// the first, since a video initialisation at the same size keeps them.
bool gl_ready() { return scenetest::gl_ready(); }

class SceneGL : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    CMatrix id;
    id.Id();
    Render.LoadProjMatrix(id);
    Render.LoadViewMatrix(id);
    Render.LoadWorldMatrixId();
    Render.SetEffect(nullptr);
    Render.SetFlag(-1);
    Render.SpecularEnabled = 0;
    light_api();
    const uint8_t colours[3][3] = {{220, 40, 40}, {40, 200, 60}, {30, 60, 230}};
    for (int t = 0; t < 3; t++) {
      std::vector<uint8_t> px(4 * 4 * 4);
      for (size_t i = 0; i < px.size(); i += 4) {
        memcpy(&px[i], colours[t], 3);
        px[i + 3] = 255;
      }
      Render.CreateTexture(t, 4, 4, px.data(), 4, 4, 1);
    }
  }
  // One light and the ambient in the render API; a load's light reset
  // switches them off, so tests that load a package set them again after it.
  static void light_api() {
    for (LightRecord& l : Render.Lights) l.Enabled = 0;
    Render.SetLightPoint(0, {0.2f, 0.3f, -2.0f}, 0.8f, 0.7f, 0.6f, 1, 1000);
    Render.EnableLight(0);
    Render.LightCount = 1;
    Render.SetAmbient(0.2f, 0.2f, 0.2f);
  }
  void TearDown() override {
    for (CVertexBuffer* vb : buffers) DELETEVERTEXBUFFER(vb);
    for (int t = 0; t < 3; t++) Render.FreeTexture(t);
    Render.SetTexture(0, RS_NO_TEXTURE);
  }

  std::vector<uint8_t> frame(const std::function<void()>& draw) { return scenetest::DrawFrame(draw); }
  // The mesh's faces of each texture, drawn through the render API's own
  // lit effect from one single-group buffer per texture.
  std::vector<uint8_t> reference(CObject3D* o, const std::vector<int>& textures) {
    std::vector<std::pair<int, CVertexBuffer*>> singles;
    for (int t : textures) {
      CObject3D part;
      int n = 0;
      for (int f = 0; f < o->nFaces; f++) n += o->Faces[f].nT == t;
      part.Init(o->nVertices, n);
      memcpy((void*)part.Vertices, o->Vertices, sizeof(CVertex) * size_t(o->nVertices));
      for (int f = 0, k = 0; f < o->nFaces; f++)
        if (o->Faces[f].nT == t) part.Faces[k++] = o->Faces[f];
      part.SetFaces();
      CVertexBuffer* vb = new CVertexBuffer;
      buffers.push_back(vb);
      vb->CreateFrom2(&part, int(VB_POSITION | VB_NORMAL | VB_TEX0 | VB_VERTEX_MAPPING));
      part.Free();
      singles.push_back({t, vb});
    }
    Render.SetParams(PARAM_LIGHTING, 1);  // lighting: the built-in lit effect
    std::vector<uint8_t> px = frame([&] {
      for (const auto& [t, vb] : singles) {
        Render.SetParams(PARAM_CULL, 0);
        Render.SetTexture(0, t);
        Render.SetVertexBuffer(vb);
        Render.DrawVertexBuffer();
      }
    });
    Render.SetParams(PARAM_LIGHTING, 0);
    return px;
  }
  // What the scene's drawing gives a buffer drawn through its own effect:
  // matrices and the lights of the render API.
  static void bind_lit(CVertexBuffer* vb) { scenetest::BindLit(vb); }
  std::vector<CVertexBuffer*> buffers;
};

void expect_same_frame(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  ASSERT_EQ(got.size(), want.size());
  int worst = 0, lit = 0;
  for (size_t i = 0; i < got.size(); i++) {
    worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    if (i % 4 != 3 && got[i] > 20) lit++;
  }
  EXPECT_LE(worst, 2);
  EXPECT_GT(lit, int(got.size() / 8));  // something was drawn
}

}  // namespace

TEST_F(SceneGL, EffectSlotsComeFromTheBuiltInEffects) {
  auto scene = std::make_unique<QOR>();
  QOR& s = *scene;
  s.shaders_init();
  const std::set<int> filled = {EFFECT_SCRIPT_REF, EFFECT_SCRIPT_REF_MORPH, EFFECT_SCRIPT_BUMP,
                                EFFECT_SCRIPT_BUMP_MORPH,
                                EFFECT_SCRIPT_SKINNED, EFFECT_SCRIPT_BUMP_ENVMAP_BASIC,
                                EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_BASIC, EFFECT_SCRIPT_BUMP_ENVMAP_AMB,
                                EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_AMB, EFFECT_SCRIPT_BUMP2_BASIC, EFFECT_SCRIPT_FLAT,
                                // the whole-scene draw's own texts
                                EFFECT_SCRIPT_AMBIENT, EFFECT_SCRIPT_AMBIENT_MORPH, EFFECT_SCRIPT_AMBIENT_ONE,
                                EFFECT_SCRIPT_AMBIENT_FOURTY, EFFECT_SCRIPT_AMBIENT_MORPH_ONE,
                                EFFECT_SCRIPT_AMBIENT_MORPH_FOURTY, EFFECT_SCRIPT_BUMPWO_D_AMB,
                                EFFECT_SCRIPT_BUMPWO_D_AMB_MORPH, EFFECT_SCRIPT_WATER_BASIC, EFFECT_SCRIPT_WATER_BUMP,
                                EFFECT_SCRIPT_WATER_AMB_BASIC, EFFECT_SCRIPT_WATER_AMB_BUMP,
                                EFFECT_SCRIPT_WATER_ONE_BASIC, EFFECT_SCRIPT_WATER_ONE_BUMP,
                                EFFECT_SCRIPT_WATER_ONE_SOFT_BASIC, EFFECT_SCRIPT_WATER_ONE_SOFT_BUMP,
                                EFFECT_SCRIPT_BUMPWO_BASIC, EFFECT_SCRIPT_BUMPWO_MORPH_BASIC,
                                EFFECT_SCRIPT_BUMPWO_A_BASIC, EFFECT_SCRIPT_BUMPWO_A_MORPH_BASIC,
                                EFFECT_SCRIPT_BUMPWO_D_BASIC, EFFECT_SCRIPT_BUMPWO_D_MORPH_BASIC,
                                EFFECT_SCRIPT_MORPH_EMPTY_BASIC, EFFECT_SCRIPT_MORPH_PLAIN_BASIC,
                                // the skinned objects' stencil shadow volumes
                                EFFECT_SCRIPT_SHADOWOBJTREE,
                                // the shadow maps' casters, receivers and marks
                                EFFECT_SCRIPT_SHADOWMAPPING1, EFFECT_SCRIPT_SHADOWMAPPING1_MORPH,
                                EFFECT_SCRIPT_SHADOWMAPPING4, EFFECT_SCRIPT_SHADOWMAPPING4_MORPH,
                                EFFECT_SCRIPT_SHADOWMAPPING1_TREE, EFFECT_SCRIPT_SHADOWMAPPING4_TREE,
                                EFFECT_SCRIPT_SHADOWMAPPING1_POINTS, EFFECT_SCRIPT_SHADOWMAPPING4_POINTS,
                                EFFECT_SCRIPT_BUMP2_ONE, EFFECT_SCRIPT_BUMP2_ONE_SOFT, EFFECT_SCRIPT_BUMP2_FOURTY,
                                EFFECT_SCRIPT_BUMP2_FOURTY_SOFT, EFFECT_SCRIPT_BUMP_ENVMAP_ONE,
                                EFFECT_SCRIPT_BUMP_ENVMAP_ONE_SOFT, EFFECT_SCRIPT_BUMP_ENVMAP_FOURTY,
                                EFFECT_SCRIPT_BUMP_ENVMAP_FOURTY_SOFT, EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_ONE,
                                EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_ONE_SOFT, EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_FOURTY,
                                EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_FOURTY_SOFT, EFFECT_SCRIPT_BUMPWO_ONE, EFFECT_SCRIPT_BUMPWO_A_ONE, EFFECT_SCRIPT_BUMPWO_D_ONE,
                                EFFECT_SCRIPT_BUMPWO_D_MIX_ONE, EFFECT_SCRIPT_BUMPWO_MORPH_ONE,
                                EFFECT_SCRIPT_BUMPWO_A_MORPH_ONE, EFFECT_SCRIPT_BUMPWO_D_MORPH_ONE,
                                EFFECT_SCRIPT_BUMPWO_D_MIX_MORPH_ONE, EFFECT_SCRIPT_MORPH_EMPTY_ONE,
                                EFFECT_SCRIPT_MORPH_PLAIN_ONE, EFFECT_SCRIPT_BUMPWO_ONE_SOFT,
                                EFFECT_SCRIPT_BUMPWO_A_ONE_SOFT, EFFECT_SCRIPT_BUMPWO_D_ONE_SOFT,
                                EFFECT_SCRIPT_BUMPWO_D_MIX_ONE_SOFT, EFFECT_SCRIPT_BUMPWO_MORPH_ONE_SOFT,
                                EFFECT_SCRIPT_BUMPWO_A_MORPH_ONE_SOFT, EFFECT_SCRIPT_BUMPWO_D_MORPH_ONE_SOFT,
                                EFFECT_SCRIPT_BUMPWO_D_MIX_MORPH_ONE_SOFT, EFFECT_SCRIPT_MORPH_EMPTY_ONE_SOFT,
                                EFFECT_SCRIPT_MORPH_PLAIN_ONE_SOFT, EFFECT_SCRIPT_BUMPWO_FOURTY,
                                EFFECT_SCRIPT_BUMPWO_A_FOURTY, EFFECT_SCRIPT_BUMPWO_MORPH_FOURTY,
                                EFFECT_SCRIPT_BUMPWO_A_MORPH_FOURTY, EFFECT_SCRIPT_MORPH_EMPTY_FOURTY,
                                EFFECT_SCRIPT_MORPH_PLAIN_FOURTY, EFFECT_SCRIPT_BUMPWO_FOURTY_SOFT,
                                EFFECT_SCRIPT_BUMPWO_A_FOURTY_SOFT, EFFECT_SCRIPT_BUMPWO_MORPH_FOURTY_SOFT,
                                EFFECT_SCRIPT_BUMPWO_A_MORPH_FOURTY_SOFT, EFFECT_SCRIPT_MORPH_EMPTY_FOURTY_SOFT,
                                EFFECT_SCRIPT_MORPH_PLAIN_FOURTY_SOFT, EFFECT_SCRIPT_SHADOW_MARK_ONE,
                                EFFECT_SCRIPT_SHADOW_MARK_FOURTY, EFFECT_SCRIPT_SHADOW_MARK_ONE_MORPH,
                                EFFECT_SCRIPT_SHADOW_MARK_FOURTY_MORPH, EFFECT_SCRIPT_SHADOW_MARK_ONE_TREE,
                                EFFECT_SCRIPT_SHADOW_MARK_FOURTY_TREE,
                                // added objects and clones through the maps
                                EFFECT_SCRIPT_ADDED_ONE, EFFECT_SCRIPT_ADDED_MORPH_ONE, EFFECT_SCRIPT_ADDED_ONE_SOFT,
                                EFFECT_SCRIPT_ADDED_MORPH_ONE_SOFT, EFFECT_SCRIPT_ADDED_FOURTY,
                                EFFECT_SCRIPT_ADDED_MORPH_FOURTY, EFFECT_SCRIPT_ADDED_FOURTY_SOFT,
                                EFFECT_SCRIPT_ADDED_MORPH_FOURTY_SOFT,
                                // the blur of a mirror's composite
                                EFFECT_SCRIPT_SHADER_DOF,
                                // the dynamic lights' point, spot and spot map
                                EFFECT_SCRIPT_DYNAMIC_POINT, EFFECT_SCRIPT_DYNAMIC_SPOT,
                                EFFECT_SCRIPT_DYNAMIC_SPOT_MAP, EFFECT_SCRIPT_DYNAMIC_POINT_MORPH,
                                EFFECT_SCRIPT_DYNAMIC_SPOT_MORPH, EFFECT_SCRIPT_DYNAMIC_SPOT_MAP_MORPH,
                                EFFECT_SCRIPT_DYNAMIC_POINT_SKINNED, EFFECT_SCRIPT_DYNAMIC_SPOT_SKINNED,
                                EFFECT_SCRIPT_DYNAMIC_SPOT_MAP_SKINNED};
  for (int i = 0; i < QOR_EFFECT_HOLDERS; i++) {
    CVertexBuffer* e = SceneEffect(&s, i);
    EXPECT_EQ(e != nullptr, filled.count(i) == 1) << i;
    if (e) {
      EXPECT_TRUE(e->Program && e->Program->translated) << i;
    }
  }
  EXPECT_EQ(SceneEffect(&s, -1), nullptr);
  EXPECT_EQ(SceneEffect(&s, QOR_EFFECT_HOLDERS), nullptr);

  // A script's replacement is undone by RestoreShaders.
  CVertexBuffer* bump = SceneEffect(&s, EFFECT_SCRIPT_BUMP);
  s.Effects[EFFECT_SCRIPT_BUMP] = nullptr;
  s.RestoreShaders();
  EXPECT_EQ(SceneEffect(&s, EFFECT_SCRIPT_BUMP), bump);

  // A secondary scene borrows the slots, is refreshed when they are made
  // again and releases none of them.
  {
    auto second = std::make_unique<QOR>();
    QOR& secondary = *second;
    MOVQORSHADERS(&secondary, &s);
    EXPECT_EQ(SceneEffect(&secondary, EFFECT_SCRIPT_BUMP), bump);
    // The new holder may reuse the old one's address, so the borrowed entry
    // is blanked first: only the refresh can set it again.
    secondary.Effects[EFFECT_SCRIPT_BUMP] = nullptr;
    s.shaders_init();
    ASSERT_NE(SceneEffect(&s, EFFECT_SCRIPT_BUMP), nullptr);
    EXPECT_EQ(SceneEffect(&secondary, EFFECT_SCRIPT_BUMP), SceneEffect(&s, EFFECT_SCRIPT_BUMP));
    EXPECT_EQ(SceneEffect(&secondary, EFFECT_SCRIPT_FLAT), nullptr);  // not shared
    secondary.shaders_kill();
  }
  EXPECT_TRUE(SceneEffect(&s, EFFECT_SCRIPT_BUMP)->Program);
  s.shaders_kill();
  EXPECT_EQ(SceneEffect(&s, EFFECT_SCRIPT_BUMP), nullptr);
}

TEST_F(SceneGL, LoadedAddedObjectDrawsAsItsMesh) {
  SavedScene t("gl_added");
  ASSERT_TRUE(t.load(0)) << t.loaded->LoadError;
  QOR& l = *t.loaded;
  CVertexBuffer* vb = l.AddedVB[0];
  ASSERT_TRUE(vb);
  ASSERT_TRUE(vb->Program) << "the buffer clones its effect slot";
  EXPECT_EQ(vb->Program, SceneEffect(&l, EFFECT_SCRIPT_BUMP)->Program);
  light_api();
  bind_lit(vb);
  Render.SetParams(PARAM_CULL, 0);
  const std::vector<uint8_t> got = frame([&] {
    Render.SetVertexBuffer(vb);
    Render.DrawVertexBuffer();
  });
  expect_same_frame(got, reference(l.AddedObjects[0], {0, 1, 2}));
}

// The spot map's holder, which each scene keeps its own, and technique
// 1's marks of the four maps have a slot each: neither replaces the other
// in a scene, a secondary scene makes its own spot map and borrows the
// marks, and a refresh of the borrowed slots leaves its spot map alone.
TEST_F(SceneGL, TheSpotMapAndTheFourMapsMarksKeepTheirOwnSlots) {
  auto scene = std::make_unique<QOR>(), second = std::make_unique<QOR>();
  QOR& s = *scene;
  s.shaders_init();
  CVertexBuffer* spot = SceneEffect(&s, QOR_OWN_SPOT_MAP_EFFECT);
  CVertexBuffer* marks = SceneEffect(&s, EFFECT_SCRIPT_SHADOW_MARK_FOURTY);
  ASSERT_TRUE(spot && marks);
  EXPECT_NE(spot, marks);
  EXPECT_EQ(SceneEffect(&s, EFFECT_SCRIPT_DYNAMIC_SPOT_MAP), spot);
  EXPECT_TRUE(VertexProgramDefinedVar(spot, "SpotU"));
  EXPECT_FALSE(VertexProgramDefinedVar(spot, "REF1"));
  EXPECT_TRUE(VertexProgramDefinedVar(marks, "REF1"));
  EXPECT_FALSE(VertexProgramDefinedVar(marks, "SpotU"));
  MOVQORSHADERS(second.get(), &s);
  CVertexBuffer* own = SceneEffect(second.get(), QOR_OWN_SPOT_MAP_EFFECT);
  ASSERT_TRUE(own);
  EXPECT_NE(own, spot);
  EXPECT_TRUE(VertexProgramDefinedVar(own, "SpotU"));
  EXPECT_EQ(SceneEffect(second.get(), EFFECT_SCRIPT_SHADOW_MARK_FOURTY), marks);
  s.shaders_init();
  EXPECT_EQ(SceneEffect(second.get(), QOR_OWN_SPOT_MAP_EFFECT), own);
  EXPECT_EQ(SceneEffect(second.get(), EFFECT_SCRIPT_SHADOW_MARK_FOURTY),
            SceneEffect(&s, EFFECT_SCRIPT_SHADOW_MARK_FOURTY));
  // Each scene's spot reach is its own.
  ASSERT_TRUE(UpdateShaderSpot(&s, 12.0f));
  ASSERT_TRUE(UpdateShaderSpot(second.get(), 3.0f));
  EXPECT_FLOAT_EQ(DrawFrameOf(s).spotRadius, 12.0f);
  second->ForgetEffectSource();
  second->shaders_kill();
  s.shaders_kill();
}

TEST_F(SceneGL, OnlyTheLoadsThatMakeEffectsFillTheSlots) {
  for (uint32_t flags : {0u, uint32_t(LOAD_NO_EFFECTS), uint32_t(LOAD_ON_THE_FLY)}) {
    SCOPED_TRACE(flags);
    SavedScene t("gl_flags");
    ASSERT_TRUE(t.load(flags));
    EXPECT_EQ(SceneEffect(t.loaded.get(), EFFECT_SCRIPT_BUMP) != nullptr, flags == 0);
    t.loaded->shaders_kill();
  }
}

// A package with a precalculated world object and its lightmaps, drawn
// through the world buffer as the player draws it (the built-in lightmap
// effect: texture x lightmap x the signed dot of the bump and light-vector
// maps, doubled). With a white texture and flat bump and vector maps every
// face shows twice the texels of the lightmap it names, each quarter of the
// lightmap where its (s, t) coordinates put it.
TEST_F(SceneGL, WorldFacesShowTheTexelsOfTheirLightmaps) {
  SavedScene t("gl_lightmaps");
  QOR& s = *t.source;
  constexpr int kQuads = 4, kSide = 16, kWhite = 5, kFlat = kQuads;
  const std::vector<uint8_t> white(4 * 4 * 4, 255);
  std::vector<uint8_t> flat(4 * 4 * 4);
  for (size_t i = 0; i < flat.size(); i += 4) flat[i] = flat[i + 1] = 128, flat[i + 2] = flat[i + 3] = 255;
  Render.CreateTexture(kWhite, 4, 4, white.data(), 4, 4, 1);
  Render.CreateTexture(kWhite + Render.BumpTextureOffset, 4, 4, flat.data(), 4, 4, 1);
  // Lightmap k < 4: four quarters of their own colour; lightmap 4: flat
  // light vectors.
  auto quarter_colour = [](int k, int right, int top) {
    return std::array<uint8_t, 3>{uint8_t(20 + 25 * k), uint8_t(right ? 100 : 15), uint8_t(top ? 110 : 30)};
  };
  free(s.Lightmaps[0].pixels);
  s.nbLightmaps = kQuads + 1;
  for (int k = 0; k <= kQuads; k++) {
    s.Lightmaps[k].factor = 4;
    s.Lightmaps[k].pixels = static_cast<uint8_t*>(malloc(kSide * kSide * 4));
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++) {
        const auto c = k == kFlat ? std::array<uint8_t, 3>{128, 128, 255}
                                  : quarter_colour(k, x >= kSide / 2, y >= kSide / 2);
        uint8_t* p = s.Lightmaps[k].pixels + (y * kSide + x) * 4;
        p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
      }
  }
  for (CObject3D* o : {s.WorldObjects[0], s.WorldPrecalcObjects[0]})
    for (int f = 0; f < o->nFaces; f++) {
      o->Faces[f].nT = kWhite;
      o->Faces[f].nL = short(f / 2);  // quad k names lightmap k
      o->Faces[f].nLV = kFlat;
    }
  // The top edge lowered, so that the frame shows which way up it is.
  for (CObject3D* o : {s.WorldObjects[0], s.WorldPrecalcObjects[0]})
    for (int i = 0; i < o->nVertices; i++)
      if (o->Vertices[i].Stok.y > 0) o->Vertices[i].Stok.y = 0.4f;
  const bool loaded = t.load(0);
  for (int k = 1; k <= kQuads; k++) {
    free(s.Lightmaps[k].pixels);
    s.Lightmaps[k].pixels = nullptr;
  }
  s.Lightmaps[0].pixels = nullptr;
  ASSERT_TRUE(loaded) << t.loaded->LoadError;
  QOR& l = *t.loaded;
  CVertexBuffer* vb = l.WorldVB[0];
  ASSERT_TRUE(vb);
  Render.SetParams(PARAM_CULL, 0);
  const std::vector<uint8_t> got = frame([&] {
    Render.SetVertexBuffer(vb);
    Render.DrawVertexBuffer();
  });
  Render.FreeTexture(kWhite);
  Render.FreeTexture(kWhite + Render.BumpTextureOffset);
  // The quads span y from -0.8 to 0.4: rows 5 and 26 tell which way up the
  // read-back runs.
  auto covered = [&](int py) {
    const uint8_t* p = &got[(size_t(py) * kW + kW / 2) * 4];
    return p[0] + p[1] + p[2] > 0;
  };
  const bool topFirst = !covered(5) && covered(26);
  ASSERT_NE(topFirst, !covered(26) && covered(5)) << "the frame does not show the quads";
  // Pixel centres well inside a quarter of a quad: (u, v) away from the
  // quarter's borders by more than a texel, where filtering mixes nothing.
  int checked = 0, worst = 0;
  for (int py = 0; py < kH; py++)
    for (int px = 0; px < kW; px++) {
      const float row = (py + 0.5f) / (kH / 2);
      const float x = (px + 0.5f) / (kW / 2) - 1, y = topFirst ? 1 - row : row - 1;
      const int k = int((x + 1) / (2.0f / kQuads));
      const float u = (x + 1 - k * (2.0f / kQuads)) / (2.0f / kQuads), v = (y + 0.8f) / 1.2f;
      auto inside = [](float c) { return (c > 0.1f && c < 0.4f) || (c > 0.6f && c < 0.9f); };
      if (k < 0 || k >= kQuads || !inside(u) || !inside(v)) continue;
      const auto want = quarter_colour(k, u > 0.5f, v > 0.5f);
      const uint8_t* p = &got[(size_t(py) * kW + px) * 4];
      for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(int(p[c]) - 2 * int(want[c])));
      checked++;
    }
  EXPECT_GT(checked, 100);
  EXPECT_LE(worst, 3);
}

// A blended face of a lightmapped world object stays blended, through the
// bump effect and through the displacement effect of a bump-mapped world:
// the ground's first quad, its faces in the blended layer and its texels of
// alpha 128, drawn as the base pass draws the world (the opaque groups,
// then the blended ones over them) over a black frame, shows half its lit
// colour; the other quads, opaque, show their whole colour.
TEST_F(SceneGL, BlendedFacesOfLightmappedWorldObjectsStayBlended) {
  for (int bump : {1, 0}) {
  SCOPED_TRACE(bump);
  SavedScene t("gl_lightmap_blend");
  QOR& s = *t.source;
  s.BumpMode = bump;
  constexpr int kSide = 16, kWhite = 5, kHalf = 8, kFlat = 1;
  const std::vector<uint8_t> white(4 * 4 * 4, 255);
  std::vector<uint8_t> flat_vectors(4 * 4 * 4, 255);  // the bump maps: flat, (0, 0, 1)
  for (size_t i = 0; i < flat_vectors.size(); i += 4) flat_vectors[i] = flat_vectors[i + 1] = 128;
  std::vector<uint8_t> half(4 * 4 * 4, 255);
  for (size_t i = 3; i < half.size(); i += 4) half[i] = 128;
  Render.CreateTexture(kWhite, 4, 4, white.data(), 4, 4, 1);
  Render.CreateTexture(kHalf, 4, 4, half.data(), 4, 4, 1);
  for (int tex : {kWhite, kHalf}) Render.CreateTexture(tex + Render.BumpTextureOffset, 4, 4, flat_vectors.data(), 4, 4, 1);
  free(s.Lightmaps[0].pixels);
  s.nbLightmaps = 2;
  for (int k = 0; k < 2; k++) {
    s.Lightmaps[k].factor = 4;
    s.Lightmaps[k].pixels = static_cast<uint8_t*>(malloc(kSide * kSide * 4));
    for (int i = 0; i < kSide * kSide; i++) {
      uint8_t* p = s.Lightmaps[k].pixels + i * 4;
      p[0] = p[1] = p[2] = k == kFlat ? 128 : 100, p[3] = 255;
      if (k == kFlat) p[2] = 255;
    }
  }
  for (CObject3D* o : {s.WorldObjects[0], s.WorldPrecalcObjects[0]})
    for (int f = 0; f < o->nFaces; f++) {
      o->Faces[f].nT = f < 2 ? kHalf : kWhite;
      o->Faces[f].flag = f < 2 ? 1 : 0;
      o->Faces[f].nL = 0;
      o->Faces[f].nLV = kFlat;
    }
  const bool loaded = t.load(0);
  for (int k = 1; k < 2; k++) {
    free(s.Lightmaps[k].pixels);
    s.Lightmaps[k].pixels = nullptr;
  }
  s.Lightmaps[0].pixels = nullptr;
  ASSERT_TRUE(loaded) << t.loaded->LoadError;
  CVertexBuffer* vb = t.loaded->WorldVB[0];
  ASSERT_TRUE(vb);
  // Each draw ends with culling back on; the quads are drawn from both sides.
  const std::vector<uint8_t> got = frame([&] {
    Render.SetParams(PARAM_BLEND, 0);
    Render.SetVertexBuffer(vb);
    for (int layers : {66, 67}) {
      Render.SetParams(PARAM_CULL, 0);
      Render.SetParams(PARAM_GROUP_LAYERS, layers);
      Render.DrawVertexBuffer();
    }
    Render.SetParams(PARAM_GROUP_LAYERS, 65);
  });
  for (int tex : {kWhite, kHalf}) Render.FreeTexture(tex), Render.FreeTexture(tex + Render.BumpTextureOffset);
  // The row through the quads' middle: quad 0 on the left eighth, the
  // opaque quads to its right.
  const int row = kH / 2;
  auto red = [&](int px) { return int(got[(size_t(row) * kW + px) * 4]); };
  const int blended = red(kW / 8), opaque = red(kW / 2 + kW / 8);
  EXPECT_GT(opaque, 100);
  EXPECT_NEAR(blended, opaque * 128 / 255, 4);
  }
}
