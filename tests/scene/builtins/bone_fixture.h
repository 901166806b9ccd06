#pragma once
// A scene of its own with world objects carrying bone trees: a random tree
// of n nodes (node i under a node below i), filled key slots and a skinned
// mesh whose vertices name up to four bones.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "mesh/object3d.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/support/support.h"

namespace builtin_test {

class BoneScene : public OwnScene {
 protected:
  void TearDown() override {
    for (int i = 0; i < scene->nbWorldObjects; i++) {
      delete scene->WorldTrees[i];
      scene->WorldTrees[i] = nullptr;
    }
    OwnScene::TearDown();
  }

  // A tree of n nodes with random pivots, and key slots k1 and k2 of every
  // node random (scales 1).
  static CTree* RandomTree(int n, std::mt19937& rng, int k1 = 1, int k2 = 2) {
    std::uniform_real_distribution<float> u(-1, 1);
    CTree* t = new CTree();
    std::vector<CNode*> nodes;
    for (int i = 0; i < n; i++) {
      CNode* parent = i ? nodes[rng() % i] : nullptr;
      CNode* node = new CNode(parent, i);
      node->parent = parent;
      if (parent) parent->Add(node);
      { const auto d = qor_test::DrawLastFirst(3, [&] { return u(rng); }); node->SetPivot(d[0], d[1], d[2]); }
      for (int k : {k1, k2}) {
        CQuaternion q;
        { const auto d = qor_test::DrawLastFirst(4, [&] { return u(rng); }); q.Init(d[0], d[1], d[2], d[3]); }
        q.Normalise();
        // The two keys' quaternions on one side: the slerp's shorter arc.
        if (k == k2 && q.Dot(node->keyQuaternion[k1]) < 0) q.Init(-q.s, -q.n.x, -q.n.y, -q.n.z);
        node->keyQuaternion[k] = q;
        { const auto d = qor_test::DrawLastFirst(3, [&] { return u(rng) * 60; }); node->keyEuler[k].Init(d[0], d[1], d[2]); }
        { const auto d = qor_test::DrawLastFirst(3, [&] { return u(rng) * 0.2f; }); node->keyTranslate[k].Init(d[0], d[1], d[2]); }
        node->keyScale[k].Init(1, 1, 1);
      }
      nodes.push_back(node);
    }
    t->root = nodes[0];
    t->AllocMatrices(n);
    return t;
  }

  // A mesh of n vertices, each on up to four bones below nbBones with
  // weights stored in its diffuse colour, as the packages store them.
  static CObject3D* SkinnedMesh(int n, int nbBones, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1, 1);
    CObject3D* o = new CObject3D;
    o->Init(n, 0);
    for (int i = 0; i < n; i++) {
      CVertex& v = o->Vertices[i];
      v = CVertex{};
      v.Stok = {u(rng), u(rng), u(rng)};
      v.Norm = {u(rng), u(rng), u(rng)};
      const uint16_t bones[4] = {(uint16_t)(rng() % nbBones), (uint16_t)(rng() % nbBones),
                                 (uint16_t)(rng() % nbBones), (uint16_t)(rng() % nbBones)};
      PackBones(v.Map2, bones);
      v.Diffuse = {u(rng) + 1, u(rng) + 1, u(rng) + 1, u(rng) + 1};
    }
    o->M.Id();
    o->M.RotationDegre(20, -35, 50);
    o->M.Translation(1, 2, 3);
    o->MR.Id();
    o->MR.RotationDegre(20, -35, 50);
    return o;
  }

  int add_tree_object(CTree* t, CObject3D* o) {
    const int wo = add_world(o);
    scene->WorldTrees[wo] = t;
    return wo;
  }

  CNode* node(int wo, int id) {
    CTree* t = scene->WorldTrees[wo];
    CNode* n = nullptr;
    t->GetNodeById(t->root, &n, id);
    return n;
  }
};

}  // namespace builtin_test
