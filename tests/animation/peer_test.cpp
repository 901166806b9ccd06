// Bone matrices, rotation conversions and the slerp against numpy and
// scipy.spatial.transform (tests/animation/pose_check.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "tests/animation/tree_fixture.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

bool HavePeers() { return qor_test::have_python_modules("numpy scipy"); }

std::string Check(const std::string& mode, const std::string& json) {
  const std::string path = "/tmp/qor_anim_" + mode + "_" + std::to_string(getpid()) + ".json";
  std::ofstream(path) << json;
  const std::string r =
      qor_peer::OutputLine("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/animation/pose_check.py " + mode + " " + path);
  unlink(path.c_str());
  return r;
}

struct Json {
  std::ostringstream o;
  Json() { o.precision(9); }
  void vec(const char* k, const CVector& v) { o << "\"" << k << "\":[" << v.x << "," << v.y << "," << v.z << "]"; }
  void quat(const char* k, const CQuaternion& q) {
    o << "\"" << k << "\":[" << q.s << "," << q.n.x << "," << q.n.y << "," << q.n.z << "]";
  }
};

CQuaternion RandomQuat(std::mt19937& rng) {
  std::normal_distribution<float> g;
  CQuaternion q;
  q.Init(g(rng), g(rng), g(rng), g(rng));
  q.Normalise();
  return q;
}

CVector RandomVec(std::mt19937& rng, float lo, float hi) {
  std::uniform_real_distribution<float> u(lo, hi);
  return {u(rng), u(rng), u(rng)};
}

}  // namespace

TEST(Peers, PaletteMatchesNumpy) {
  if (!HavePeers()) QOR_SKIP_OR_FAIL("python3 with numpy and scipy is not installed");
  std::mt19937 rng(7);
  Json j;
  j.o << "[";
  for (int tree = 0; tree < 12; tree++) {
    const int n = 2 + tree * 3;
    std::vector<int> parent{-1};
    for (int i = 1; i < n; i++) parent.push_back(std::uniform_int_distribution<int>(0, i - 1)(rng));
    CTree t;
    anim_test::BuildTree(t, parent);
    t.alterationOn = tree % 2;
    for (int i = 0; i < n; i++) {
      CNode* node = anim_test::Node(t, i);
      node->pivot = RandomVec(rng, -20, 20);
      node->euler = RandomVec(rng, -180, 180);
      node->scale = RandomVec(rng, 0.5f, 2);
      if (i % 3 == 0) node->scale.y = 1;  // the exact-1 test leaves a row alone
      node->translate = RandomVec(rng, -3, 3);
      node->alterationEuler = RandomVec(rng, -40, 40);
      node->quaternion = RandomQuat(rng);
    }
    t.MatrixPalette();
    j.o << (tree ? "," : "") << "{\"tree\":" << tree << ",\"alterationOn\":" << (int)t.alterationOn << ",\"nodes\":[";
    for (int i = 0; i < n; i++) {
      const CNode* node = anim_test::Node(t, i);
      j.o << (i ? "," : "") << "{\"id\":" << i << ",\"parent\":" << parent[i] << ",";
      j.vec("pivot", node->pivot);
      j.o << ",";
      j.vec("euler", node->euler);
      j.o << ",";
      j.vec("scale", node->scale);
      j.o << ",";
      j.vec("translate", node->translate);
      j.o << ",";
      j.vec("alteration", node->alterationEuler);
      j.o << ",";
      j.quat("q", node->quaternion);
      j.o << ",\"matrix\":[";
      for (int k = 0; k < 16; k++) j.o << (k ? "," : "") << t.matrices[i].m[k];
      j.o << "]}";
    }
    j.o << "]}";
  }
  j.o << "]";
  EXPECT_EQ(Check("palette", j.o.str()), "ok");
}

TEST(Peers, RotationsAndSlerpMatchScipy) {
  if (!HavePeers()) QOR_SKIP_OR_FAIL("python3 with numpy and scipy is not installed");
  std::mt19937 rng(11);
  Json j;
  j.o << "{\"cnv\":[";
  for (int i = 0; i < 64; i++) {
    CVector e = RandomVec(rng, -180, 180);
    e.y *= 0.45f;  // away from the gimbal pitch
    const CQuaternion q = RandomQuat(rng);
    CVector out;
    CNVEulers(e, q, &out);
    CTree t;
    anim_test::BuildTree(t, {-1});
    t.root->euler = e;
    t.root->quaternion = q;
    t.Fix2Quats();
    CQuaternion se;
    se.SetEuler(e.x, e.y, e.z);
    j.o << (i ? "," : "") << "{";
    j.vec("euler", e);
    j.o << ",";
    j.quat("q", q);
    j.o << ",";
    j.vec("out", out);
    j.o << ",";
    j.quat("quat", t.root->quaternion);
    j.o << ",";
    j.quat("setEuler", se);
    j.o << "}";
  }
  j.o << "],\"slerp\":[";
  std::uniform_real_distribution<float> u(0, 1);
  int written = 0;
  for (int i = 0; i < 64; i++) {
    CQuaternion a = RandomQuat(rng), b = RandomQuat(rng);
    // With a negative dot the engine's slerp moves toward -b at a speed that
    // is not uniform, on purpose; scipy's constant speed is the reference
    // for the shorter-arc pairs only.
    if (a.Dot(b) < 0) b.Init(-b.s, -b.n.x, -b.n.y, -b.n.z);
    const float dot = a.Dot(b);
    const float t = u(rng);
    CQuaternion s;
    s.Slerp(a, b, t);
    j.o << (written++ ? "," : "") << "{\"t\":" << t << ",\"dot\":" << dot << ",";
    j.quat("a", a);
    j.o << ",";
    j.quat("b", b);
    j.o << ",";
    j.quat("out", s);
    j.o << "}";
  }
  j.o << "]}";
  EXPECT_EQ(Check("rotations", j.o.str()), "ok");
}

TEST(Peers, SkinMeshMatchesNumpy) {
  if (!HavePeers()) QOR_SKIP_OR_FAIL("python3 with numpy and scipy is not installed");
  std::mt19937 rng(5);
  CTree t;
  std::vector<int> parent{-1};
  for (int i = 1; i < 40; i++) parent.push_back(std::uniform_int_distribution<int>(0, i - 1)(rng));
  anim_test::BuildTree(t, parent);
  for (int i = 0; i < 40; i++) {
    CNode* n = anim_test::Node(t, i);
    n->pivot = RandomVec(rng, -5, 5);
    n->euler = RandomVec(rng, -90, 90);
    n->scale = RandomVec(rng, 0.7f, 1.4f);
    n->quaternion = RandomQuat(rng);
  }
  t.MatrixPalette();
  const int nv = 200;
  std::vector<CVector> pos, nor;
  std::vector<SkinWeights> w;
  std::uniform_int_distribution<int> bone(0, 45);  // some past the tree: cleaned away
  std::uniform_real_distribution<float> u(-0.2f, 1);
  for (int v = 0; v < nv; v++) {
    pos.push_back(RandomVec(rng, -5, 5));
    nor.push_back(RandomVec(rng, -1, 1));
    const uint16_t b[4] = {(uint16_t)bone(rng), (uint16_t)bone(rng), (uint16_t)bone(rng), (uint16_t)bone(rng)};
    const float wf[4] = {u(rng), u(rng), u(rng), u(rng)};
    w.push_back(CleanSkinWeights(b, wf, 40));
  }
  std::vector<CVector> op(nv), on(nv);
  SkinMesh({pos.data(), nor.data(), w.data(), nv}, t.matrices, t.nbMatrices, op.data(), on.data());
  Json j;
  j.o << "{\"palette\":[";
  for (int b = 0; b < 40; b++)
    for (int k = 0; k < 16; k++) j.o << (b || k ? "," : "") << t.matrices[b].m[k];
  j.o << "],\"vertices\":[";
  for (int v = 0; v < nv; v++) {
    j.o << (v ? "," : "") << "{\"bones\":[" << w[v].bone[0] << "," << w[v].bone[1] << "," << w[v].bone[2] << ","
        << w[v].bone[3] << "],\"weights\":[" << w[v].weight[0] << "," << w[v].weight[1] << "," << w[v].weight[2]
        << "," << w[v].weight[3] << "],";
    j.vec("p", pos[v]);
    j.o << ",";
    j.vec("n", nor[v]);
    j.o << ",";
    j.vec("outP", op[v]);
    j.o << ",";
    j.vec("outN", on[v]);
    j.o << "}";
  }
  j.o << "]}";
  EXPECT_EQ(Check("skin", j.o.str()), "ok");
}

namespace {

// The biped as BVH: joints in child-list order, offsets from the parent's
// pivot, rotations as Z, Y, X channels. R(u, v, w) on row vectors is
// Rz(-w) Ry(-v) Rx(-u) on column vectors, so each frame writes -w, -v, -u.
void WriteBvhJoint(std::ostream& o, CNode* n, const CVector& parentPivot, int depth) {
  const std::string pad(2 * depth, ' ');
  o << pad << (depth ? "JOINT " : "ROOT ") << n->name << "\n" << pad << "{\n";
  const CVector off = n->pivot - parentPivot;
  o << pad << "  OFFSET " << off.x << " " << off.y << " " << off.z << "\n";
  o << pad << "  CHANNELS " << (depth ? "3" : "6 Xposition Yposition Zposition") << " Zrotation Yrotation Xrotation\n";
  for (int c = 0; c < n->nbChildren; c++) WriteBvhJoint(o, n->children[c], n->pivot, depth + 1);
  if (n->nbChildren == 0) o << pad << "  End Site\n" << pad << "  {\n" << pad << "    OFFSET 0 0 0\n" << pad << "  }\n";
  o << pad << "}\n";
}

void WriteBvhFrame(std::ostream& o, CNode* n, int key, bool root) {
  if (root) o << "0 0 0";
  const CVector& e = n->keyEuler[key];
  o << " " << -e.z << " " << -e.y << " " << -e.x;
  for (int c = 0; c < n->nbChildren; c++) WriteBvhFrame(o, n->children[c], key, false);
}

}  // namespace

TEST(Peers, BipedPoseMatchesAssimpsBvhReading) {
  if (!HavePeers() || !qor_test::have_tool("assimp")) QOR_SKIP_OR_FAIL("assimp-utils or python3-scipy is not installed");
  CTree t;
  t.Biped();
  const CVector root = t.root->pivot;
  t.Translate(-root.x, -root.y, -root.z);  // the root at the origin: no root offset to interpret
  std::mt19937 rng(17);
  const int frames = 4;
  std::vector<CNode*> table;
  t.NodeTable(table);
  for (int f = 0; f < frames; f++)
    for (CNode* n : table) n->keyEuler[f] = RandomVec(rng, -60, 60);
  const std::string base = "/tmp/qor_anim_bvh_" + std::to_string(getpid());
  {
    std::ofstream o(base + ".bvh");
    o.precision(9);
    o << "HIERARCHY\n";
    WriteBvhJoint(o, t.root, CVector{0, 0, 0}, 0);
    o << "MOTION\nFrames: " << frames << "\nFrame Time: 0.1\n";
    for (int f = 0; f < frames; f++) {
      WriteBvhFrame(o, t.root, f, true);
      o << "\n";
    }
  }
  ASSERT_TRUE(qor_test::run("assimp export " + base + ".bvh " + base + ".gltf -fgltf2"));
  Json j;
  j.o << "{\"frameTime\":0.1,\"frames\":[";
  for (int f = 0; f < frames; f++) {
    ASSERT_TRUE(t.InterpolateKeys(f, f, 0));
    t.MatrixPalette();
    j.o << (f ? "," : "") << "{";
    for (size_t i = 0; i < table.size(); i++) {
      const CVector p = table[i]->pivot * t.matrices[i];
      j.o << (i ? "," : "") << "\"" << table[i]->name << "\":[" << p.x << "," << p.y << "," << p.z << "]";
    }
    j.o << "}";
  }
  j.o << "]}";
  std::ofstream(base + ".json") << j.o.str();
  const std::string r = qor_peer::OutputLine("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/animation/bvh_check.py " +
                                                  base + ".gltf " + base + ".json");
  if (getenv("QOR_KEEP")) fprintf(stderr, "%s\n", base.c_str());
  else
    for (const char* ext : {".bvh", ".gltf", ".bin", ".json"}) unlink((base + ext).c_str());
  EXPECT_EQ(r, "ok");
}
