// Packages in the older layouts, written by a python struct script from the
// layout tables (blocks by python's zlib), load back value by value.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animation/tree.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/load_flags.h"
#include "scene_fixture.h"
#include "tests/support/support.h"

using scenetest::Dump;

namespace {

const std::string& reference_dir() {
  static std::string dir;
  if (dir.empty()) {
    // One folder per test process: ctest runs the cases side by side.
    dir = scenetest::TempPath("layouts_" + std::to_string(getpid()));
    // The system's python starts faster than a version manager's shim.
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string cmd = python + " " QOR_SOURCE_DIR "/tests/scene/layouts_reference.py " + dir;
    EXPECT_TRUE(qor_test::run(cmd)) << cmd;
  }
  return dir;
}

Dump expectations(const std::string& name) {
  Dump d;
  std::istringstream in(qor_test::read_text(reference_dir() + "/" + name + ".expect"));
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) d.fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return d;
}

struct LayoutLoad {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  bool ok = false;
  explicit LayoutLoad(const std::string& name, uint32_t flags = 0x400) {
    q->BuildWorldBuffersOnLoad = 0;
    q->RenderApi = nullptr;
    const std::vector<uint8_t> bytes = qor_test::read_bytes(reference_dir() + "/" + name + ".qor");
    EXPECT_FALSE(bytes.empty()) << name;
    q->Load(name.c_str(), (const char*)bytes.data(), (int)bytes.size(), flags);
    ok = q->LoadError[0] == 0;
  }
  ~LayoutLoad() { q->Clean(); }
};

// The values against the expected list, in order.
void expect_values(const Dump& d, const std::string& key, const std::vector<double>& got) {
  SCOPED_TRACE(key);
  const std::vector<double> want = d.nums(key);
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_FLOAT_EQ((float)got[i], (float)want[i]) << i;
}

void push(std::vector<double>& v, const CVector& x) {
  v.push_back(x.x);
  v.push_back(x.y);
  v.push_back(x.z);
}

}  // namespace

TEST(Layouts, KeyFrameFormats1To7) {
  for (int form = 1; form <= 7; form++) {
    SCOPED_TRACE("format " + std::to_string(form));
    const std::string name = "keys" + std::to_string(form);
    const Dump d = expectations(name);
    // Ended before the post-load steps, which drop the tracks of objects
    // the scene does not have.
    LayoutLoad l(name, 0x8400);
    ASSERT_TRUE(l.ok) << l.q->LoadError;
    const QORAnimation* a = l.q->Animation;
    ASSERT_TRUE(a);
    expect_values(d, "anim.ints", {(double)a->hasKeys, (double)a->value1, (double)a->value2, (double)a->nKeys,
                                   (double)a->value3});
    expect_values(d, "anim.tags", {(double)a->flags[0], (double)a->flags[1], (double)a->flags[2047],
                                   (double)a->flags[2048]});
    const int keys = (int)a->nKeys + 1;
    if (form >= 2) {
      std::vector<double> start(a->camera + 1, a->camera + 10);
      start.push_back(a->camera[0]);
      expect_values(d, "anim.start", start);
      ASSERT_TRUE(a->cameraKeys);
      for (int k = 0; k < keys; k++) {
        std::vector<double> v;
        push(v, a->cameraKeys[k].a);
        push(v, a->cameraKeys[k].b);
        push(v, a->cameraKeys[k].c);
        v.push_back(a->cameraKeys[k].f);
        expect_values(d, "anim.camera." + std::to_string(k), v);
      }
    }
    for (int i = 0; i < 2; i++) {
      std::vector<double> ws, as;
      push(ws, a->worldStart[i][0]);
      push(ws, a->worldStart[i][1]);
      push(as, a->addedStart[i][0]);
      push(as, a->addedStart[i][1]);
      expect_values(d, "anim.world." + std::to_string(i) + ".start", ws);
      expect_values(d, "anim.added." + std::to_string(i) + ".start", as);
      ASSERT_TRUE(a->worldKeys[i] && a->addedKeys[i]);
      for (int k = 0; k < keys; k++) {
        const QORAnimation::ObjectKey& w = a->worldKeys[i][k];
        std::vector<double> v;
        push(v, w.position);
        push(v, w.rotation);
        v.push_back(w.f);
        expect_values(d, "anim.world." + std::to_string(i) + "." + std::to_string(k), v);
        const QORAnimation::AddedKey& x = a->addedKeys[i][k];
        v.clear();
        push(v, x.position);
        push(v, x.rotation);
        for (float g : x.g) v.push_back(g);
        v.push_back(x.f);
        expect_values(d, "anim.added." + std::to_string(i) + "." + std::to_string(k), v);
      }
    }
    // Tracks exist only for the objects the package has.
    EXPECT_FALSE(a->worldKeys[2]);
    EXPECT_FALSE(a->addedKeys[2]);
  }
}

TEST(Layouts, LightLayouts1To4And6) {
  for (int layout : {1, 2, 3, 4, 6}) {
    SCOPED_TRACE("layout " + std::to_string(layout));
    const std::string name = "lights" + std::to_string(layout);
    const Dump d = expectations(name);
    LayoutLoad l(name);
    ASSERT_TRUE(l.ok) << l.q->LoadError;
    ASSERT_EQ(l.q->nbLights, (int)d.num("lights.count"));
    for (int i = 0; i < l.q->nbLights; i++) {
      const LightRecord& x = l.q->Lights[i];
      std::vector<double> v;
      push(v, x.Position);
      for (float c : x.Color) v.push_back(c);
      v.insert(v.end(), {x.Attenuation, x.Range, (double)x.CastsShadow, l.q->LightSoftShadow[i],
                         (double)l.q->LightValue[i]});
      expect_values(d, "lights." + std::to_string(i), v);
    }
  }
  // The lights reach the render API as point lights, switched off.
  C3DAPIBASE api;
  LayoutLoad l("lights4");
  l.q->RenderApi = &api;
  const std::vector<uint8_t> bytes = qor_test::read_bytes(reference_dir() + "/lights4.qor");
  l.q->Load("lights4", (const char*)bytes.data(), (int)bytes.size(), LOAD_NO_EFFECTS);
  ASSERT_EQ(l.q->LoadError[0], 0) << l.q->LoadError;
  EXPECT_EQ(api.LightCount, 3);
  EXPECT_EQ(api.Lights[2].Range, l.q->Lights[2].Range);
  EXPECT_EQ(api.Lights[2].Enabled, 0);
  // Kept lights: the records are read and dropped; a secondary scene keeps
  // them to itself.
  api.LightCount = 9;
  l.q->nbLights = 1;
  l.q->Load("lights4", (const char*)bytes.data(), (int)bytes.size(), LOAD_KEEP_LIGHTS | LOAD_NO_EFFECTS);
  EXPECT_EQ(l.q->LoadError[0], 0) << l.q->LoadError;
  EXPECT_EQ(l.q->nbLights, 1);
  l.q->Load("lights4", (const char*)bytes.data(), (int)bytes.size(), LOAD_SECONDARY | LOAD_NO_EFFECTS);
  EXPECT_EQ(l.q->nbLights, 3);
  EXPECT_EQ(api.LightCount, 9);
  l.q->RenderApi = nullptr;
}

TEST(Layouts, TreeFormats1To3) {
  for (int form = 1; form <= 3; form++) {
    SCOPED_TRACE("format " + std::to_string(form));
    const std::string name = "trees" + std::to_string(form);
    const Dump d = expectations(name);
    LayoutLoad l(name);
    ASSERT_TRUE(l.ok) << l.q->LoadError;
    ASSERT_EQ(l.q->nbVegetals, (int)d.num("trees.count"));
    for (int k = 0; k < l.q->nbVegetals; k++) {
      ASSERT_TRUE(l.q->VegetalData[k]);
      const std::vector<double> want = d.nums("trees." + std::to_string(k) + ".record");
      ASSERT_EQ(want.size(), 28u);
      for (int j = 0; j < 28; j++) EXPECT_EQ(l.q->VegetalData[k]->r[j], (uint32_t)want[(size_t)j]) << k << " r" << j;
      std::vector<double> v;
      push(v, l.q->VegetalPositions[k]);
      v.push_back(l.q->VegetalBlend[k]);
      expect_values(d, "trees." + std::to_string(k) + ".place", v);
    }
  }
}

TEST(Layouts, RawWorldAndAddedRecords) {
  {
    const Dump d = expectations("rawworld");
    LayoutLoad l("rawworld");
    ASSERT_TRUE(l.ok) << l.q->LoadError;
    ASSERT_EQ(l.q->nbWorldObjects, 1);
    const CObject3D* o = l.q->WorldObjects[0];
    EXPECT_EQ(d.str("world.name"), o->Name);
    std::vector<double> v;
    push(v, o->Coo);
    push(v, o->Rot);
    v.insert(v.end(), {(double)o->Attribut, (double)o->nPlanes, (double)o->Status, (double)o->Attribut4});
    expect_values(d, "world.place", v);
    expect_values(d, "world.plane0", {o->Planes[0].a, o->Planes[0].b, o->Planes[0].c, o->Planes[0].d});
    ASSERT_EQ(o->nVertices, 4);
    for (int i = 0; i < 4; i++) {
      v.clear();
      push(v, o->Vertices[i].Stok);
      v.insert(v.end(), {o->Vertices[i].Map.x, o->Vertices[i].Map.y});
      expect_values(d, "world.v" + std::to_string(i), v);
    }
    ASSERT_EQ(o->nFaces, 2);
    for (int i = 0; i < 2; i++) {
      const CFace& f = o->Faces[i];
      expect_values(d, "world.f" + std::to_string(i),
                    {(double)f.n0, (double)f.n1, (double)f.n2, (double)f.nT, (double)f.nT2, (double)f.tag});
    }
  }
  const Dump d = expectations("rawadded");
  LayoutLoad l("rawadded");
  ASSERT_TRUE(l.ok) << l.q->LoadError;
  ASSERT_EQ(l.q->nbAddedObjects, 1);
  const CObject3D* o = l.q->AddedObjects[0];
  EXPECT_EQ(d.str("added.name"), o->Name);
  std::vector<double> v;
  push(v, o->Coo);
  push(v, o->Rot);
  v.push_back(o->Status);
  expect_values(d, "added.place", v);
  ASSERT_EQ(o->nVertices, 3);
  for (int i = 0; i < 3; i++) {
    const CVertex& x = o->Vertices[i];
    v.clear();
    push(v, x.Stok);
    v.insert(v.end(), {x.Map.x, x.Map.y});
    push(v, x.Norm);
    v.insert(v.end(), {x.Diffuse.r, x.Diffuse.g, x.Diffuse.b, x.Diffuse.a});
    expect_values(d, "added.v" + std::to_string(i), v);
  }
  const CFace& f = o->Faces[0];
  expect_values(d, "added.f0", {(double)f.n0, (double)f.n1, (double)f.n2, (double)f.nT, (double)f.nT2});
}

// A skeleton of block kind 5 (tree layout 1003) and a node graph, written
// by the python reference, read into the world object they name.
TEST(Layouts, SkeletonAndNodeGraph) {
  const Dump d = expectations("skeleton");
  LayoutLoad l("skeleton");
  ASSERT_TRUE(l.ok) << l.q->LoadError;
  CTree* t = l.q->WorldTrees[0];
  ASSERT_NE(t, nullptr);
  std::vector<double> pivots, keys;
  for (int i = 0; i < 3; i++) {
    CNode* n = nullptr;
    t->GetNodeById(t->root, &n, i);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->name, ("node" + std::to_string(i)).c_str());
    push(pivots, n->pivot);
    push(keys, n->keyEuler[255]);
  }
  expect_values(d, "tree.pivots", pivots);
  expect_values(d, "tree.key255", keys);
  ASSERT_EQ(l.q->WorldNoding[0], 2);
  std::vector<double> pivot;
  push(pivot, l.q->WorldNodes[0][1]->pivot);
  expect_values(d, "graph.pivot1", pivot);
  EXPECT_EQ(l.q->WorldNodes[0][0]->children[0], l.q->WorldNodes[0][1]);

  const Dump r = expectations("skeletonrefused");
  LayoutLoad bad("skeletonrefused");
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(strstr(bad.q->LoadError, r.str("refused").c_str()), nullptr) << bad.q->LoadError;
  EXPECT_EQ(bad.q->WorldTrees[7], nullptr);
}
