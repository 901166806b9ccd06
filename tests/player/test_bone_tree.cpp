// World objects with bone trees in the preview, drawn by Mesa and read back:
// the palette skinning and the processor's pose give the same frame
// (ImageMagick compare), the skinned strip covers the screen box numpy's
// linear-blend skinning projects, clones stand at their own place, the
// bones show their colours, trees the drawing cannot walk are refused, and
// the physics joints' anchors are marked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "mesh/object3d.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/world.h"
#include "player/bone_tree.h"
#include "player/preview.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "tests/player/player_gl.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"
#include "tests/support/two_bones.h"

namespace fs = std::filesystem;

namespace {

using player_test::engine_ready;
using player_test::kH;
using player_test::kW;
using player_test::read_frame;

constexpr int kWhite = 1023;
constexpr int kColumns = 12;

// A strip of 2 x 13 vertices from x = -1.5 to 1.5 in the plane z = 0.5,
// each quad in both windings; the first bone's weight falls from 1 at the
// left end to 0 at the right, and the diffuse's other channels hold values
// the pose does not read. The normals fan out, so the bones turn the shade.
CObject3D* strip(uint16_t first = 0, uint16_t second = 1) {
  CObject3D* o = new CObject3D();
  const int nv = 2 * (kColumns + 1);
  o->Init(nv, 4 * kColumns);
  for (int c = 0; c <= kColumns; c++)
    for (int r = 0; r < 2; r++) {
      CVertex& v = o->Vertices[2 * c + r];
      v = CVertex{};
      const float x = -1.5f + 3.0f * float(c) / kColumns;
      v.Stok = {x, r ? 0.35f : -0.35f, 0.5f};
      v.Norm = {0.4f * x, r ? 0.3f : -0.3f, -1};  // bent, so the bones turn the shade
      v.Map = {0.5f, 0.5f};
      v.SetDiffuse(1.0f - float(c) / kColumns, 0.5f, 0.25f, 1.0f);
      const uint16_t bones[4] = {first, second, 3, 2};
      PackBones(v.Map2, bones);
    }
  int f = 0;
  for (int c = 0; c < kColumns; c++) {
    const int a = 2 * c, b = a + 1, d = a + 2, e = a + 3;
    const int both[4][3] = {{a, b, d}, {b, e, d}, {a, d, b}, {b, d, e}};
    for (const int* t : both) {
      o->Faces[f] = CFace{};
      o->Faces[f].Init(t[0], t[1], t[2]);
      o->Faces[f].nT = o->Faces[f].nL = kWhite;
      f++;
    }
  }
  o->SetFaces();
  o->Rot = {20, 30, 10};
  o->Coo = {0.2f, 0, 0};
  o->Radius = 3;
  return o;
}

class BoneTreeDraw : public ::testing::Test {
 protected:
  CObject3D* o = nullptr;
  std::vector<CTree*> trees;
  const int anim = ANIM;

  void SetUp() override {
    if (!engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    o = strip();
    Scene.WorldObjects[0] = o;
    Scene.nbWorldObjects = 1;
    Scene.nbAddedObjects = 0;
    Scene.WorldVisible[0] = 1;
    Scene.WorldNoding[0] = 0;
    Scene.ComputeLighting = 0;
    Scene.SelectedObject = Scene.LastSelectedObject = -1;
    Scene.VertexEditMode = 0;
    Scene.SunDirection = {0.3f, 0.4f, -0.866f};
    SUPERRENDU = 0;
    ANIM = 1;
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    SELECTED_PIVOT = PREV_SELECTED_PIVOT = -1;
    Camera = {0, 0, -2.6f};
    Target = {0, 0, 0};
    MVIEW.Id();
    MVIEW.View(Camera, Target - Camera, 0);
  }
  void TearDown() override {
    ReleasePreviewTreeBuffers(Scene);
    Scene.WorldObjects[0] = nullptr;
    Scene.WorldTrees[0] = nullptr;
    Scene.nbWorldObjects = 0;
    Scene.nbClones = 0;
    ANIM = anim;
    if (o) {
      o->Free();
      delete o;
    }
    for (CTree* t : trees) delete t;
  }

  CTree* tree(int extra = 0) {
    trees.push_back(TwoBoneTree(extra));
    trees.back()->active = 1;
    return trees.back();
  }
  void use(CTree* t) {
    ReleasePreviewTreeBuffers(Scene);
    Scene.WorldTrees[0] = t;
  }

  // One frame of what `draw` draws over a black screen, read back.
  template <class F>
  std::vector<uint8_t> frame(F&& draw) {
    player_test::begin_direct_frame();
    Render.SetParams(PARAM_DEPTH, 1);
    Render.LoadWorldMatrixId();
    draw();
    Render.Flush();
    Render.LoadWorldMatrixId();
    Render.END();
    Render.FlipDoubleBuffer();
    return read_frame();
  }
  std::vector<uint8_t> preview() {
    return frame([] { DrawPreview(); });
  }
};

int lit_pixels(const std::vector<uint8_t>& px) {
  int n = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4) n += px[i] + px[i + 1] + px[i + 2] > 30;
  return n;
}

// Pixels near a colour (each channel within 70 levels).
int colour_pixels(const std::vector<uint8_t>& px, int r, int g, int b) {
  int n = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4)
    n += std::abs(px[i] - r) < 70 && std::abs(px[i + 1] - g) < 70 && std::abs(px[i + 2] - b) < 70;
  return n;
}

// Pixels that differ by more than 3 levels in a channel, as ImageMagick's
// compare counts them between the two frames saved as PNGs.
std::string magick_differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const char* name) {
  player_test::save_frame(a, (std::string(name) + "_a.png").c_str());
  player_test::save_frame(b, (std::string(name) + "_b.png").c_str());
  const std::string dir = QOR_BINARY_DIR;
  return qor_test::run_output("compare -metric AE -fuzz 1.2% '" + dir + "/" + name + "_a.png' '" + dir + "/" + name +
                              "_b.png' null: 2>&1");
}

}  // namespace

// Trees of up to 192 ids take the palette with a buffer of bones and
// weights; 193 ids and more the processor's pose into a coloured buffer.
// The frames of the two paths for the same pose are the same picture.
TEST_F(BoneTreeDraw, ThePaletteAndTheProcessorDrawTheSameFrame) {
  if (!qor_test::have_tool("compare")) QOR_SKIP_OR_FAIL("ImageMagick missing");
  const struct {
    int extra;
    bool palette;
  } cases[] = {{0, true}, {190, true}, {191, false}};
  std::vector<std::vector<uint8_t>> frames;
  for (const auto& c : cases) {
    CTree* t = tree(c.extra);
    use(t);
    EXPECT_EQ(t->NbEntries(), 2 + c.extra);
    frames.push_back(preview());
    ASSERT_NE(Scene.WorldTreeVB[0], nullptr);
    EXPECT_EQ((Scene.WorldTreeVB[0]->Type & VB_SKINNING) != 0, c.palette) << c.extra;
    EXPECT_EQ(Scene.WorldTreeVB[0]->VertexSource != nullptr, !c.palette) << c.extra;
  }
  ASSERT_EQ(frames[0].size(), size_t(kW) * kH * 4);
  EXPECT_GT(lit_pixels(frames[0]), 150) << "the strip shows";
  EXPECT_EQ(magick_differing(frames[0], frames[1], "tree_palette"), "0");
  const std::string ae = magick_differing(frames[0], frames[2], "tree_processor");
  EXPECT_LE(std::stod(ae), 3.0) << ae;
  // A tree that shrinks below the palette's size gets a palette buffer again.
  Scene.WorldTrees[0] = trees[0];
  EXPECT_EQ(preview(), frames[0]);
  ASSERT_NE(Scene.WorldTreeVB[0], nullptr);
  EXPECT_NE(Scene.WorldTreeVB[0]->Type & VB_SKINNING, 0u);
}

// Bone numbers past the tree's ids follow bone 0 on the palette too.
TEST_F(BoneTreeDraw, BonesPastTheTreeFollowBoneZero) {
  use(tree());
  const std::vector<uint8_t> zero = preview();
  ReleasePreviewTreeBuffers(Scene);
  o->Free();
  delete o;
  o = strip(9, 1);
  Scene.WorldObjects[0] = o;
  EXPECT_EQ(preview(), zero);
}

// The skinned strip covers the screen box of numpy's linear blend of the
// same bone matrices, projected through the render API's view, projection
// and viewport matrices.
TEST_F(BoneTreeDraw, TheSkinnedStripCoversNumpysProjectedBox) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is needed");
  CTree* t = tree();
  use(t);
  const std::vector<uint8_t> px = preview();
  int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      const uint8_t* p = &px[4 * size_t(y * kW + x)];
      if (p[0] + p[1] + p[2] <= 30) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  const fs::path dir = fs::temp_directory_path() / ("qor_tree_box_" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    std::ofstream f(dir / "in.txt");
    f.precision(9);
    for (const CMatrix* m : {&t->matrices[0], &t->matrices[1], &Render.ViewMatrix, &Render.ProjMatrix,
                             &Render.ViewportMatrix})
      for (float v : m->m) f << v << ' ';
    f << '\n';
    for (int k = 0; k < o->nVertices; k++)
      f << o->Vertices[k].Stok.x << ' ' << o->Vertices[k].Stok.y << ' ' << o->Vertices[k].Stok.z << ' '
        << o->Vertices[k].Diffuse.r << '\n';
  }
  std::ofstream(dir / "box.py") << "import numpy as np, sys\n"
                                   "rows = open(sys.argv[1]).read().split('\\n')\n"
                                   "M = np.array(rows[0].split(), float).reshape(5, 4, 4)\n"
                                   "v = np.array([r.split() for r in rows[1:] if r.strip()], float)\n"
                                   "p = np.c_[v[:, :3], np.ones(len(v))]\n"
                                   "w = v[:, 3:4]\n"
                                   "q = w * (p @ M[0]) + (1 - w) * (p @ M[1])\n"
                                   "for m in M[2:]:\n"
                                   "    q = q @ m\n"
                                   "    q = q / q[:, 3:4]\n"
                                   "print(q[:, 0].min(), q[:, 1].min(), q[:, 0].max(), q[:, 1].max())\n";
  const std::string out =
      qor_peer::OutputLine("/usr/bin/python3 " + (dir / "box.py").string() + " " + (dir / "in.txt").string());
  fs::remove_all(dir);
  float bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
  ASSERT_EQ(sscanf(out.c_str(), "%f %f %f %f", &bx0, &by0, &bx1, &by1), 4) << out;
  EXPECT_NEAR(x0, bx0, 1.5f) << out;
  EXPECT_NEAR(x1 + 1, bx1, 1.5f) << out;
  EXPECT_NEAR(y0, by0, 1.5f) << out;
  EXPECT_NEAR(y1 + 1, by1, 1.5f) << out;
}

// A clone of the tree object is posed at its keys where it stands: the
// same frame as the world object itself moved there. A clone with its
// own pose is drawn with its saved matrices.
TEST_F(BoneTreeDraw, AClonePosesTheTreeWhereItStands) {
  CTree* t = tree();
  use(t);
  const CVector at{-0.6f, 0.4f, 0.3f}, turn{0, 15, -20};
  o->Coo = at;
  o->Rot = turn;
  const std::vector<uint8_t> moved = preview();
  Scene.WorldVisible[0] = 0;  // only the clone shows
  t->StoreKey(0);              // the clone's keys hold the same pose
  Scene.nbClones = 1;
  QORClone& c = Scene.Clones[0];
  c = QORClone{};
  c.object = 0;
  c.type = 0;
  c.position = at;
  c.rotation = turn;
  const std::vector<uint8_t> clone = frame([] {
    DrawPreview();
    DrawPreviewClones();
  });
  EXPECT_GT(lit_pixels(clone), 100);
  EXPECT_EQ(clone, moved);

  // Saved matrices: the pose and placement of the first frame.
  ASSERT_TRUE(c.pivots.Reset(2));
  CMatrix m;
  m.Id();
  m.RotationDegre(turn);
  m.Translation(at);
  t->CalcMatrix(m, t->root);
  c.pivots.m[0] = t->matrices[0];
  c.pivots.m[1] = t->matrices[1];
  c.pivotsInUse = 1;
  c.position = {9, 9, 9};
  EXPECT_EQ(frame([] { DrawPreviewClones(); }), moved);
  c.pivots.Free();
}

// The clones hand the tree they share back: a clone whose keys bend bone 1
// (and one that keeps its own saved matrices) leaves the world object's
// nodes and palette as they were, so the preview's next frame of the world
// object is the frame it drew before the clones.
TEST_F(BoneTreeDraw, PreviewClonesGiveTheWorldObjectItsPoseBack) {
  CTree* t = tree();
  use(t);
  t->MatrixPalette();
  const std::vector<uint8_t> own = preview();
  std::vector<CNode*> nodes;
  t->NodeTable(nodes);
  ASSERT_EQ(nodes.size(), 2u);
  auto state = [&] {
    std::vector<float> out;
    for (CNode* n : nodes)
      for (const CVector* v : {&n->euler, &n->scale, &n->translate}) out.insert(out.end(), {v->x, v->y, v->z});
    for (int k = 0; k < t->nbMatrices; k++) out.insert(out.end(), t->matrices[k].m, t->matrices[k].m + 16);
    return out;
  };
  const std::vector<float> before = state();
  nodes[1]->euler.z += 50;
  for (CNode* n : nodes) n->StoreKey(4);
  nodes[1]->euler.z -= 50;
  Scene.nbClones = 2;
  for (int k = 0; k < 2; k++) {
    QORClone& c = Scene.Clones[k];
    c = QORClone{};
    c.object = 0;
    c.type = 0;
    c.key1 = c.key2 = 4;
    c.position = {0.3f * float(k), 0.2f, 0};
  }
  QORClone& kept = Scene.Clones[1];
  ASSERT_TRUE(kept.pivots.Reset(2));
  CMatrix m;
  m.Id();
  m.Translation(0.5f, 0, 0);
  kept.pivots.m[0] = kept.pivots.m[1] = m;
  kept.pivotsInUse = 2;
  const std::vector<uint8_t> clones = frame([] { DrawPreviewClones(); });
  EXPECT_GT(lit_pixels(clones), 100);
  EXPECT_EQ(state(), before);
  EXPECT_EQ(preview(), own);
  kept.pivots.Free();
}

// The bones of the selected object while the scene does not run: yellow
// joint circles and cyan inner bone lines, magenta ones and red circles
// from the selected joint; a tree that does not draw its mesh still shows
// them. A root listed again as a child is walked once.
TEST_F(BoneTreeDraw, TheSelectedObjectsBonesShowTheirColours) {
  CTree* t = tree(1);
  t->active = 0;
  t->root->children[0]->children[0]->Add(t->root);
  t->root->children[0]->children[0]->SetPivot(1.2f, 0, 0.5f);
  use(t);
  ANIM = 0;
  Scene.SelectedObject = 0;
  o->Radius = 12;
  const std::vector<uint8_t> plain = preview();
  player_test::save_frame(plain, "tree_bones.png");
  EXPECT_GT(colour_pixels(plain, 0, 255, 255), 0) << "cyan bones";
  EXPECT_GT(colour_pixels(plain, 255, 255, 0), 0) << "yellow joints";
  EXPECT_EQ(colour_pixels(plain, 255, 0, 255), 0);
  SELECTED_PIVOT = 0;
  const std::vector<uint8_t> selected = preview();
  EXPECT_GT(colour_pixels(selected, 255, 0, 255), 0) << "magenta bones from the selected joint";
  EXPECT_GT(colour_pixels(selected, 255, 0, 0), 0) << "red circles";
  TOGGLE_SHOWBONESANDJOINTS = 0;
  EXPECT_EQ(lit_pixels(preview()), 0) << "no bones, no mesh";
  TOGGLE_SHOWBONESANDJOINTS = 1;
}

// A node id past the 4,096 visited flags or a node listing more than 128
// children: the tree is refused and nothing is drawn.
TEST_F(BoneTreeDraw, TreesTheDrawingCannotWalkAreRefused) {
  for (int fault = 0; fault < 2; fault++) {
    CTree* t = tree();
    CNode* mid = t->root->children[0];
    if (fault == 0) {
      mid->SetId(TREE_MAX_IDS);
    } else {
      mid->nbChildren = TREE_MAX_CHILDREN + 1;
    }
    use(t);
    ANIM = 0;
    Scene.SelectedObject = 0;
    EXPECT_EQ(lit_pixels(preview()), 0) << fault;
    mid->SetId(1);
    mid->nbChildren = 0;
  }
}

// The selected faces of a tree object are filled where the bones put
// them: the yellow fill lies on the posed strip, which the model-space
// corners would leave.
TEST_F(BoneTreeDraw, SelectedFacesFollowThePose) {
  use(tree());
  const std::vector<uint8_t> plain = preview();
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].flag2 = 1;
  const std::vector<uint8_t> filled = preview();
  int yellow = 0, outside = 0;
  for (size_t i = 0; i + 3 < filled.size(); i += 4) {
    const uint8_t* p = &filled[i];
    if (!(p[0] > p[2] + 40 && p[1] > p[2] + 40)) continue;
    yellow++;
    outside += plain[i] + plain[i + 1] + plain[i + 2] <= 30;
  }
  EXPECT_GT(yellow, 100);
  EXPECT_LE(outside, 4) << "of " << yellow;
}

// The wireframe display draws the edges of every world object's drawing
// mesh: white lines where the strip lies, none where it does not.
TEST_F(BoneTreeDraw, TheWireframeDrawsEachMeshsEdges) {
  o->Rot = {0, 0, 0};
  o->Coo = {0, 0, 0};
  Scene.WorldRenderMeshes[0] = o;
  const std::vector<uint8_t> px = frame([] { show_details(); });
  Scene.WorldRenderMeshes[0] = nullptr;
  int white = 0, stray = 0;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      const uint8_t* p = &px[4 * size_t(y * kW + x)];
      if (p[0] + p[1] + p[2] < 600) continue;
      white++;
      // The strip spans x 1.5 and y 0.35 around the centre at distance 3.1.
      stray += std::abs(y - kH / 2) > kH / 4;
    }
  EXPECT_GT(white, 60);
  EXPECT_EQ(stray, 0);
}

// Joint anchors: a blue 5 x 5 square where each joint's first anchor
// stands by its first body, for a chain of two joints that loops back to
// its head (the walk ends at the environment's joint capacity).
TEST_F(BoneTreeDraw, JointAnchorsAreMarkedAndALoopingChainEnds) {
  Scene.WorldVisible[0] = 0;
  CPhysic* env = new CPhysic();
  CPhysicBody body;
  body.position = {0.5f, 0.3f, 0};
  CPhysicJoint head, second;
  head.bodyA = second.bodyA = &body;
  head.anchorA = {-1.0f, 0, 0};
  second.anchorA = {0.2f, -0.7f, 0};
  head.next = &second;
  second.next = &head;
  env->joints[0] = &head;
  env->jointCount = 1;
  env->bodyCount = 1;
  Scene.PhysicEnvironments[3] = env;
  const std::vector<uint8_t> px = preview();
  Scene.PhysicEnvironments[3] = nullptr;
  env->joints[0] = nullptr;
  env->jointCount = env->bodyCount = 0;
  head.next = second.next = nullptr;
  head.bodyA = second.bodyA = nullptr;
  delete env;
  // Each anchor's square is centred where the view, projection and
  // viewport put it.
  for (const CVector& a : {CVector{-0.5f, 0.3f, 0}, CVector{0.7f, -0.4f, 0}}) {
    const CVector4 at = PreviewToScreen(CVector4{a.x, a.y, a.z, 1} * Render.ViewMatrix);
    const int x = int(at.x), y = int(at.y);
    ASSERT_TRUE(x >= 1 && x < kW - 1 && y >= 1 && y < kH - 1) << x << " " << y;
    const uint8_t* p = &px[4 * size_t(y * kW + x)];
    EXPECT_TRUE(p[2] > 200 && p[0] < 40 && p[1] < 40) << x << " " << y;
  }
  EXPECT_LE(colour_pixels(px, 0, 0, 255), 2 * 36) << "two squares";
}

// The second selected object shows the older bone display: yellow joint
// circles and grey lines to the children (no cyan or magenta bones); the
// previously selected joint is red.
TEST_F(BoneTreeDraw, TheLastSelectedObjectShowsTheOlderBoneDisplay) {
  CTree* t = tree(1);
  t->active = 0;
  t->root->children[0]->children[0]->SetPivot(1.2f, 0, 0.5f);
  use(t);
  ANIM = 0;
  Scene.LastSelectedObject = 0;
  o->Radius = 12;
  const std::vector<uint8_t> plain = preview();
  player_test::save_frame(plain, "tree_bones_old.png");
  EXPECT_GT(colour_pixels(plain, 191, 191, 191), 4) << "grey bones";
  EXPECT_GT(colour_pixels(plain, 255, 255, 0), 0) << "yellow joints";
  EXPECT_EQ(colour_pixels(plain, 0, 255, 255), 0);
  EXPECT_EQ(colour_pixels(plain, 255, 0, 0), 0);
  PREV_SELECTED_PIVOT = 1;
  EXPECT_GT(colour_pixels(preview(), 255, 0, 0), 0) << "red circles";
  TOGGLE_SHOWBONESANDJOINTS = 0;
  EXPECT_EQ(lit_pixels(preview()), 0);
  TOGGLE_SHOWBONESANDJOINTS = 1;
}

// The object under the pointer is outlined with orange dashes around the
// screen box of its posed strip; nothing when no object is hovered, when
// the hover is in the added table, or when the object is too big on the
// screen.
TEST_F(BoneTreeDraw, TheHoveredObjectIsOutlinedAlongItsScreenBox) {
  use(tree());
  const std::vector<uint8_t> strip_only = preview();
  int x0 = kW, x1 = -1, y0 = kH, y1 = -1;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      const uint8_t* p = &strip_only[4 * size_t(y * kW + x)];
      if (p[0] + p[1] + p[2] <= 30) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  ASSERT_GT(x1, x0);
  TMPSELWO = 0;
  const int keep_x = RENDERX, keep_y = RENDERY;
  RENDERX = kW, RENDERY = kH;
  const std::vector<uint8_t> hovered = preview();
  player_test::save_frame(hovered, "tree_outline.png");
  int orange = 0, outside = 0;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      const uint8_t* p = &hovered[4 * size_t(y * kW + x)];
      if (!(p[0] > 200 && p[1] > 90 && p[1] < 170 && p[2] < 60)) continue;
      orange++;
      // Bands are 0.003125 of the width high: the outline keeps to the box
      // with a band and a pixel of slack.
      outside += x < x0 - 2 || x > x1 + 2 || y < y0 - 4 || y > y1 + 4;
    }
  EXPECT_GT(orange, 12);
  EXPECT_EQ(outside, 0);
  STATE_TOGGLE_ADDED = 1;
  EXPECT_EQ(preview(), strip_only);
  STATE_TOGGLE_ADDED = 0;
  KRCT = 100;  // the strip is wider than RENDERX / 100
  EXPECT_EQ(preview(), strip_only);
  KRCT = 2;
  TMPSELWO = -1;
  EXPECT_EQ(preview(), strip_only);
  RENDERX = keep_x, RENDERY = keep_y;
}

// The skeleton's segments run from each joint to its children's pivots
// under the parent's matrix, with point segments for the leaves; the
// joint circles sit at the segments' starts.
TEST_F(BoneTreeDraw, SkeletonSegmentsAndTheirJointCircles) {
  CTree* t = tree(1);
  Scene.LeafSegments = 1;
  Scene.CalcSegmentsNode(t, t->root, CMatrix{});
  // 0 -> 1, 1 -> 2, the leaf 2 after its bone, 2 alone.
  ASSERT_EQ(Scene.SkeletonSegmentCount, 4);
  const auto& s = Scene.SkeletonSegments;
  EXPECT_EQ(s[0].node, 0);
  EXPECT_EQ(s[0].child, 1);
  EXPECT_EQ(s[1].child, 2);
  EXPECT_EQ(s[2].child, -1);
  EXPECT_EQ(s[3].node, 2);
  EXPECT_EQ(s[3].child, -1);
  const CNode* mid = t->root->children[0];
  const CVector q = mid->pivot * t->matrices[0];
  EXPECT_NEAR((s[0].end - q).Norme(), 0, 1e-6f) << "the child's pivot under the parent's matrix";
  EXPECT_NEAR((s[1].start - mid->pivot * t->matrices[1]).Norme(), 0, 1e-6f);
  const std::vector<uint8_t> px = frame([t] {
    Render.SetParams(PARAM_DEPTH, 0);
    Scene.JointSize = 0.08f;
    Scene.AfficheTreeNodes(t, CMatrix{});
    Render.SetParams(PARAM_DEPTH, 1);
  });
  EXPECT_EQ(Scene.LeafSegments, 0);
  EXPECT_EQ(Scene.SkeletonSegmentCount, 3);
  EXPECT_GT(colour_pixels(px, 255, 255, 0), 3) << "yellow circles";
  Scene.JointSize = 1.0f;
}

// The bones' approximate boxes: for a bone with one child, the distance
// from the bone's line of the farthest vertex it moves that lies nearer
// its end; for the leaf, the largest offsets around its joint.
TEST_F(BoneTreeDraw, ApproximateBoxesFitTheVerticesEachBoneMoves) {
  CTree* t = tree();
  t->MatrixPalette();
  CMatrix id;
  id.Id();
  Scene.CalcApproxCubes(t, id, o, 2.0f);
  CNode* root = t->root;
  CNode* mid = root->children[0];
  const CVector a = root->pivot * t->matrices[0], b = mid->pivot * t->matrices[1];
  CVector axis = b - a;
  const float length = axis.Norme();
  axis.Normalise();
  float reach = 0;
  float h[3] = {};
  for (int v = 0; v < o->nVertices; v++) {
    const CVector& p = o->Vertices[v].Calc;
    const CVector d = p - a;
    const CVector across = d - axis * (d.x * axis.x + d.y * axis.y + d.z * axis.z);
    if ((p - b).Norme() < (p - a).Norme()) reach = std::max(reach, across.Norme());
    const CVector e = p - b;
    h[0] = std::max(h[0], std::fabs(e.x)), h[1] = std::max(h[1], std::fabs(e.y)), h[2] = std::max(h[2], std::fabs(e.z));
  }
  ASSERT_GT(reach, 0);
  EXPECT_NEAR(root->boxData[3], length, 1e-5f);
  EXPECT_NEAR(root->boxData[0] * axis.x + root->boxData[1] * axis.y + root->boxData[2] * axis.z, 1, 1e-5f);
  for (int k = 4; k < 10; k++) EXPECT_NEAR(root->boxData[k], 2 * reach, 1e-4f) << k;
  EXPECT_EQ(mid->boxData[1], 1) << "a leaf keeps the up axis";
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(mid->boxData[4 + k], h[k], 1e-5f) << k;
    EXPECT_NEAR(mid->boxData[7 + k], h[k], 1e-5f) << k;
  }
}
