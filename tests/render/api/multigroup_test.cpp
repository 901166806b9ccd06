// Multi-group buffers: the group key and range records, the order of the
// group list, the split layout's part copies, lightmap tiles, point clouds,
// and frames drawn from the groups against the same faces drawn one texture
// at a time through single-group buffers.
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "api_fixture.h"
#include "formats/image.h"
#include "mesh/object3d.h"
#include "render/api/lightmap_atlas.h"
#include "render/api/multigroup.h"
#include "tests/support/gl_frame.h"
#include "tests/support/quads.h"

namespace {

constexpr uint32_t kMapped = VB_POSITION | VB_COLOR | VB_TEX0 | VB_VERTEX_MAPPING;  // format 3
constexpr uint32_t kShared = 0x800000;

// n quads side by side in clip space, graded so neighbours differ, with
// render bits 0 and part 0.
CObject3D* quads(int n, const std::vector<int>& textures) { return qor_test::quads(n, textures, 0.5f, true); }

void free_mesh(CObject3D* o) {
  o->Free();
  delete o;
}

std::vector<CIndicesSE> ranges(const CVertexBuffer* vb) {
  std::vector<CIndicesSE> out;
  for (const CElement<CIndicesSE*>* e = vb->Groups.first; e; e = e->next) out.push_back(*e->data);
  return out;
}

// Every face of the mesh appears exactly once over the ranges, with its
// corners in its own order (remapped corners compared by position).
void expect_faces_covered_once(const CObject3D* o, const CVertexBuffer* vb) {
  std::multiset<std::vector<float>> want, got;
  for (int f = 0; f < o->nFaces; f++) {
    std::vector<float> key;
    for (int v : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2})
      for (float c : {o->Vertices[v].Stok.x, o->Vertices[v].Stok.y, o->Vertices[v].Stok.z}) key.push_back(c);
    want.insert(key);
  }
  int covered = 0;
  for (const CIndicesSE& g : ranges(vb)) {
    EXPECT_LE(g.start_index, g.end_index);
    for (int i = g.start_index; i < g.end_index; i += 3) {
      std::vector<float> key;
      for (int c = 0; c < 3; c++) {
        const int v = int(vb->Indices[i + c]);
        EXPECT_GE(v, g.start_vertex);
        EXPECT_LT(v, g.end_vertex);
        for (int a = 0; a < 3; a++) key.push_back(vb->Positions[3 * v + a]);
      }
      got.insert(key);
    }
    covered += g.end_index - g.start_index;
  }
  EXPECT_EQ(covered, 3 * o->nFaces);
  EXPECT_EQ(got, want);
}

class MultiGroupTest : public ApiTest {
 protected:
  void TearDown() override {
    for (CVertexBuffer* vb : buffers) DELETEVERTEXBUFFER(vb);
    for (int t : textures) Render.FreeTexture(t);
    Render.SetTexture(0, RS_NO_TEXTURE);
  }
  CVertexBuffer* keep(CVertexBuffer* vb) {
    if (vb) buffers.push_back(vb);
    return vb;
  }
  int texture(int r, int g, int b) {
    std::vector<uint8_t> px(4 * 4 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
      px[i] = uint8_t(r);
      px[i + 1] = uint8_t(g);
      px[i + 2] = uint8_t(b);
      px[i + 3] = 255;
    }
    // Each texel a little different, so a wrong mapping shows.
    px[0] = uint8_t(r / 2);
    const int t = Render.AddTexture(4, px.data(), 4, 1);
    textures.push_back(t);
    return t;
  }
  std::vector<CVertexBuffer*> buffers;
  std::vector<int> textures;
};

}  // namespace

TEST_F(MultiGroupTest, OneTextureAndRenderBitsMakeOneRange) {
  CObject3D* o = quads(3, {7});
  CVertexBuffer* vb = keep(Render.CreateMultiGroupFrom(o, kMapped | kShared));
  ASSERT_TRUE(vb);
  const std::vector<CIndicesSE> g = ranges(vb);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].start_index, 0);
  EXPECT_EQ(g[0].end_index, 3 * o->nFaces);
  EXPECT_EQ(g[0].start_vertex, 0);
  EXPECT_EQ(g[0].end_vertex, o->nVertices);
  EXPECT_EQ(g[0].nt, 7);
  EXPECT_EQ(g[0].tag, -1);
  EXPECT_EQ(vb->Type, kMapped);
  EXPECT_EQ(vb->nVertices, o->nVertices);
  free_mesh(o);
}

TEST_F(MultiGroupTest, KeysOrderAndFieldsOfTheRanges) {
  struct Case {
    std::vector<int> textures;
    std::vector<int> bits;
    std::vector<std::pair<int, int>> want;  // (texture, render bits) in list order
  };
  const Case cases[] = {
      {{3, 5}, {0, 1}, {{3, 0}, {5, 1}}},
      // 10 starts the list, 5 is appended, 7 is below the cursor's 10 and
      // goes before the head.
      {{10, 5, 7}, {0, 0, 0}, {{7, 0}, {10, 0}, {5, 0}}},
      {{2, 2, 4, 2}, {0, 2, 0, 0}, {{2, 0}, {2, 2}, {4, 0}}},
  };
  for (const Case& c : cases) {
    CObject3D* o = quads(int(c.textures.size()), c.textures);
    for (int k = 0; k < int(c.bits.size()); k++) o->Faces[2 * k].flag = o->Faces[2 * k + 1].flag = uint8_t(c.bits[size_t(k)]);
    CVertexBuffer* vb = keep(Render.CreateMultiGroupFrom(o, kMapped | kShared));
    ASSERT_TRUE(vb);
    std::vector<std::pair<int, int>> got;
    for (const CIndicesSE& g : ranges(vb)) got.push_back({g.nt, g.render_bits});
    EXPECT_EQ(got, c.want);
    expect_faces_covered_once(o, vb);
    free_mesh(o);
  }
}

TEST_F(MultiGroupTest, SplitLayoutCopiesSharedVerticesPerPart) {
  CObject3D* o = quads(1, {1});
  o->Faces[1].tag = 1;  // the two triangles share the diagonal 0-2
  CVertexBuffer* vb = keep(Render.CreateMultiGroupFrom(o, kMapped));
  ASSERT_TRUE(vb);
  EXPECT_EQ(vb->nVertices, 6);
  const std::vector<CIndicesSE> g = ranges(vb);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].part, 0);
  EXPECT_EQ(g[1].part, 1);
  expect_faces_covered_once(o, vb);
  // A part number past the eight tables is masked into them.
  o->Faces[1].tag = 9;
  CVertexBuffer* masked = keep(Render.CreateMultiGroupFrom(o, kMapped));
  ASSERT_TRUE(masked);
  EXPECT_EQ(ranges(masked).back().part, 1);
  expect_faces_covered_once(o, masked);
  free_mesh(o);
}

// A morphing mesh keeps one vertex per mesh vertex (its key streams follow
// them) and still files its faces by part: the groups carry the parts the
// tags number, with one texture (the one-group shortcut) or two.
TEST_F(MultiGroupTest, MorphingSharedLayoutKeepsThePartsOfTheTags) {
  for (const std::vector<int>& textures : {std::vector<int>{1}, std::vector<int>{1, 2}}) {
    CObject3D* o = quads(int(textures.size()), textures);
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 5;
    CVertexBuffer* vb = keep(Render.CreateMultiGroupFrom(o, kMapped | kShared | VB_MORPH_KEYS));
    ASSERT_TRUE(vb);
    EXPECT_EQ(vb->nVertices, o->nVertices);
    for (const CIndicesSE& g : ranges(vb)) EXPECT_EQ(g.part, 5);
    o->Faces[1].tag = 2;  // two parts over the shared vertices
    CVertexBuffer* two = keep(Render.CreateMultiGroupFrom(o, kMapped | kShared | VB_MORPH_KEYS));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->nVertices, o->nVertices);
    std::set<int> parts;
    for (const CIndicesSE& g : ranges(two)) parts.insert(g.part);
    EXPECT_EQ(parts, (std::set<int>{2, 5}));
    expect_faces_covered_once(o, two);
    free_mesh(o);
  }
}

TEST_F(MultiGroupTest, LightmapTilesGiveCoordinatesAndPages) {
  CObject3D* o = quads(2, {0});
  o->Faces[0].nL = o->Faces[1].nL = 1;
  o->Faces[2].nL = o->Faces[3].nL = 99;  // no such tile: tile 0
  CLightmap t0, t1;
  t0.page = 3;
  t1.page = 5;
  t1.tileX = 2;
  t1.tileY = 1;
  CLightmap* tiles[3] = {&t0, &t1, nullptr};
  const uint32_t flags = kMapped | 0x200 | kShared;
  CVertexBuffer* vb = keep(Render.CreateMultiGroupFrom(o, flags, tiles));
  ASSERT_TRUE(vb);
  std::vector<int> pages;
  for (const CIndicesSE& g : ranges(vb)) pages.push_back(g.nl);
  EXPECT_EQ(pages, (std::vector<int>{5, 3}));
  // (s, t) of a tile map into its page: ratio 16/128 per tile.
  const float ratio = float(SIZE_LIGHTMAPS) / 128.0f;
  const int corner = o->Faces[0].n1;  // Map2 (1, 0)
  EXPECT_FLOAT_EQ(vb->TexCoo[1][2 * corner], 1.0f * ratio + 2 * ratio);
  EXPECT_FLOAT_EQ(vb->TexCoo[1][2 * corner + 1], 1 * ratio);
  const int far_corner = o->Faces[2].n1;
  EXPECT_FLOAT_EQ(vb->TexCoo[1][2 * far_corner], 1.0f * ratio);
  // With no tiles at all, no page enters the key and no coordinates are written.
  CVertexBuffer* none = keep(Render.CreateMultiGroupFrom(o, flags));
  ASSERT_TRUE(none);
  ASSERT_EQ(ranges(none).size(), 1u);
  EXPECT_EQ(none->TexCoo[1][2 * corner], 0.0f);
  free_mesh(o);
}

TEST_F(MultiGroupTest, PointCloudAndEmptyMeshes) {
  CObject3D* o = new CObject3D;
  o->Init(1, 0);
  memset((void*)o->Vertices, 0, sizeof(CVertex));
  o->Vertices[0].Stok = {1, 2, 3};
  o->Vertices[0].SetDiffuse(0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(Render.CreateMultiGroupFrom(o, kMapped), nullptr);  // no faces
  CVertexBuffer* vb = keep(Render.CreatePointCloudVertexBuffer(o, 0));
  ASSERT_TRUE(vb);
  EXPECT_EQ(vb->Type, MG_POINT_CLOUD_FORMAT);
  ASSERT_EQ(vb->nVertices, 3);
  EXPECT_EQ(std::vector<uint32_t>(vb->Indices, vb->Indices + 3), (std::vector<uint32_t>{0, 2, 1}));
  for (int i = 0; i < 3; i++) EXPECT_EQ(vb->Positions[3 * i + 2], 3.0f);
  EXPECT_FLOAT_EQ(vb->TexCoo[0][2], 1.3660254f);
  EXPECT_FLOAT_EQ(vb->Colors[3], 0.4f);
  free_mesh(o);
}

// Frames: the grouped buffer against one single-group buffer per texture.
TEST_F(MultiGroupTest, GroupsDrawLikeSingleGroupBuffersPerTexture) {
  const std::vector<int> tex = {texture(220, 40, 40), texture(40, 200, 60), texture(30, 60, 230)};
  for (uint32_t layout : {0u, kShared}) {
    SCOPED_TRACE(layout ? "shared" : "split");
    CObject3D* o = quads(6, tex);
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = (f / 4) % 2;  // two parts
    CVertexBuffer* grouped = keep(Render.CreateMultiGroupFrom(o, kMapped | layout));
    ASSERT_TRUE(grouped);
    expect_faces_covered_once(o, grouped);

    CMatrix id;
    id.Id();
    Render.LoadProjMatrix(id);
    Render.LoadViewMatrix(id);
    Render.LoadWorldMatrixId();
    Render.SetEffect(nullptr);
    Render.SetFlag(-1);
    auto frame = [&](const std::function<void()>& draw) {
      return DrawFrame([&] {
        Render.SetParams(PARAM_CULL, 0);
        draw();
      });
    };
    const std::vector<uint8_t> got = frame([&] {
      Render.SetVertexBuffer(grouped);
      Render.DrawVertexBuffer();
    });
    // The reference: per texture, the mesh's faces of that texture over all
    // its vertices, through CreateFrom2's single group.
    std::vector<std::pair<int, CVertexBuffer*>> singles;
    for (int t : tex) {
      CObject3D part;
      int n = 0;
      for (int f = 0; f < o->nFaces; f++) n += o->Faces[f].nT == t;
      part.Init(o->nVertices, n);
      memcpy((void*)part.Vertices, o->Vertices, sizeof(CVertex) * size_t(o->nVertices));
      if (layout)
        for (int v = 0; v < part.nVertices; v++) part.Vertices[v].SetDiffuse(1, 1, 1, 1);
      for (int f = 0, k = 0; f < o->nFaces; f++)
        if (o->Faces[f].nT == t) part.Faces[k++] = o->Faces[f];
      part.SetFaces();
      CVertexBuffer* single = keep(new CVertexBuffer);
      single->CreateFrom2(&part, int(kMapped));
      part.Free();
      singles.push_back({t, single});
    }
    const std::vector<uint8_t> want = frame([&] {
      for (const auto& [t, single] : singles) {
        Render.SetParams(PARAM_CULL, 0);  // each draw restores the culling it found
        Render.SetTexture(0, t);
        Render.SetVertexBuffer(single);
        Render.DrawVertexBuffer();
      }
    });
    ASSERT_EQ(got.size(), want.size());
    int lit = 0, worst = 0;
    for (size_t i = 0; i < got.size(); i++) {
      worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
      if (i % 4 != 3 && got[i] > 20) lit++;
    }
    EXPECT_LE(worst, 2);
    EXPECT_GT(lit, int(got.size() / 8));  // the frame is not empty
    free_mesh(o);
  }
}
