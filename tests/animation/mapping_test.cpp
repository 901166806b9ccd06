// Ragdoll mapping over a stand-in for the physics bodies: the two walks'
// matrices, the states that skip them, a body index outside the
// deformable, and the palettes against numpy's product.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "animation/mapping.h"
#include "tests/animation/tree_fixture.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

using anim_test::BuildTree;
using anim_test::Node;

namespace {

// The bodies a physics engine would hold: a matrix and a centre each.
struct Bodies {
  std::vector<CMatrix> matrix;
  std::vector<CVector> centre;
  static bool Matrix(void* c, int b, CMatrix* out) {
    auto* self = static_cast<Bodies*>(c);
    if (b < 0 || b >= (int)self->matrix.size()) return false;
    *out = self->matrix[b];
    return true;
  }
  static bool Centre(void* c, int b, CVector* out) {
    auto* self = static_cast<Bodies*>(c);
    if (b < 0 || b >= (int)self->centre.size()) return false;
    *out = self->centre[b];
    return true;
  }
  RagdollBodies Source(int first, int count, CVector rotation = {0, 0, 0}) {
    RagdollBodies r;
    r.rotation = rotation;
    r.firstBody = first;
    r.bodyCount = count;
    r.context = this;
    r.bodyMatrix = Matrix;
    r.bodyCentre = Centre;
    return r;
  }
};

CMatrix Identity() {
  CMatrix m;
  m.Id();
  return m;
}

void ExpectMatrix(const CMatrix& got, const CMatrix& want, float eps = 1e-5f) {
  for (int k = 0; k < 16; k++) EXPECT_NEAR(got.m[k], want.m[k], eps) << k;
}

// Three nodes: 0 -> 1 -> 2, bodies 0, 1, 2 at rest at the origin.
struct Chain {
  CTree t;
  Bodies bodies;
  Chain() {
    BuildTree(t, {-1, 0, 1});
    for (int i = 0; i < 3; i++) {
      Node(t, i)->SetPivot((float)i, 2.0f * i, 0);
      Node(t, i)->bodyIndex = i;
      bodies.matrix.push_back(Identity());
      bodies.centre.push_back({0, 0, 0});
    }
    t.mappingState = 0;
  }
};

}  // namespace

TEST(Mapping, NodeMatricesFromTheirBodies) {
  Chain c;
  MappingWOTree(c.t, c.bodies.Source(0, 3));
  CMatrix want = Identity();
  want.Translation(-2, -4, 0);  // Rg identity, body at rest: minus the pivot
  ExpectMatrix(c.t.matrices[2], want);

  // Never converted, or the deformable deleted: the matrices stay.
  for (int32_t state : {-1, TREE_MAPPING_DELETED}) {
    Chain d;
    d.t.mappingState = state;
    d.bodies.matrix[1].Translation(5, 0, 0);
    MappingWOTree(d.t, d.bodies.Source(0, 3));
    ExpectMatrix(d.t.matrices[1], Identity());
  }

  // A body index outside the deformable's bodies keeps the node's matrix.
  Chain e;
  Node(e.t, 1)->bodyIndex = 7;
  e.t.matrices[1].Translation(9, 9, 9);
  const CMatrix kept = e.t.matrices[1];
  MappingWOTree(e.t, e.bodies.Source(0, 3));
  ExpectMatrix(e.t.matrices[1], kept);
  Node(e.t, 2)->bodyIndex = 2;  // the deformable of one body: 0 + 2 is past it
  MappingWOTree(e.t, e.bodies.Source(0, 1));
}

TEST(Mapping, BoneWalkGivesLeavesTheirBone) {
  Chain c;
  c.bodies.centre[2] = {0, 1, 0};
  c.bodies.matrix[2].Translation(0, 0, 3);
  recursMappingTreeBones(c.t, c.t.root, Identity(), c.bodies.Source(0, 3));
  // The bone from node 1 to node 2 uses body 2: minus node 1's pivot and
  // the centre, then the body; stored at the child's id, which as a leaf
  // then receives the same matrix.
  CMatrix want = Identity();
  want.Translation(-1, -2 - 1, 3);
  ExpectMatrix(c.t.matrices[2], want);

  Chain d;
  d.bodies.matrix[1].Translation(1, 0, 0);
  RagdollBodies atNode = d.bodies.Source(0, 3);
  atNode.matrixAtNode = true;
  recursMappingTreeBones(d.t, d.t.root, Identity(), atNode);
  CMatrix root = Identity();
  root.Translation(1, 0, 0);  // node 0's pivot is the origin: the bone to node 1
  ExpectMatrix(d.t.matrices[0], root);
}

TEST(Mapping, PalettesMatchNumpy) {
  if (!qor_test::have_python_modules("numpy scipy"))
    QOR_SKIP_OR_FAIL("python3 with numpy and scipy is not installed");
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-1, 1);
  const int n = 20;
  std::vector<int> parent{-1};
  for (int i = 1; i < n; i++) parent.push_back(std::uniform_int_distribution<int>(0, i - 1)(rng));
  CTree t;
  BuildTree(t, parent);
  t.mappingState = 0;
  Bodies bodies;
  for (int i = 0; i < n + 3; i++) {
    CMatrix m = Identity();
    m.RotationDegre(u(rng) * 180, u(rng) * 90, u(rng) * 180);
    m.Translation(u(rng) * 10, u(rng) * 10, u(rng) * 10);
    bodies.matrix.push_back(m);
    bodies.centre.push_back({0, 0, 0});
  }
  for (int i = 0; i < n; i++) {
    Node(t, i)->pivot = {u(rng) * 5, u(rng) * 5, u(rng) * 5};
    Node(t, i)->bodyIndex = n - 1 - i;
  }
  const CVector rot{u(rng) * 90, u(rng) * 90, u(rng) * 90};
  MappingWOTree(t, bodies.Source(3, n, rot));
  std::ostringstream o;
  o.precision(9);
  o << "{\"rotation\":[" << rot.x << "," << rot.y << "," << rot.z << "],\"nodes\":[";
  for (int i = 0; i < n; i++) {
    const CNode* nd = Node(t, i);
    const CMatrix& b = bodies.matrix[3 + nd->bodyIndex];
    o << (i ? "," : "") << "{\"pivot\":[" << nd->pivot.x << "," << nd->pivot.y << "," << nd->pivot.z << "],\"body\":[";
    for (int k = 0; k < 16; k++) o << (k ? "," : "") << b.m[k];
    o << "],\"matrix\":[";
    for (int k = 0; k < 16; k++) o << (k ? "," : "") << t.matrices[i].m[k];
    o << "]}";
  }
  o << "]}";
  const std::string path = "/tmp/qor_anim_ragdoll_" + std::to_string(getpid()) + ".json";
  std::ofstream(path) << o.str();
  const std::string r =
      qor_peer::OutputLine("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/animation/pose_check.py ragdoll " + path);
  unlink(path.c_str());
  EXPECT_EQ(r, "ok");
}
