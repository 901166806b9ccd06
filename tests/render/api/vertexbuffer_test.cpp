#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "api_fixture.h"
#include "foundation/jobs.h"
#include "mesh/object3d.h"

TEST(VertexFormat, MaskRulesApplyInOrder) {
  struct Case {
    uint32_t mask;
    int code;
  } cases[] = {
      {0x1, 0},          {0x1 | 0x4, 1},      {0x1 | 0x2, 2},      {0x1 | 0x2 | 0x4, 3},
      {0x40, 4},         {0x1 | 0x8 | 0x4, 5}, {0x200 | 0x8, 6},   {0x400, 7},
      {0x400 | 0x8, 7},  {0x400 | 0x8 | 0x40000, 9}, {0x10000000 | 0x400, 8},
      {0x2000000 | 0x10000000 | 0x8, 10}, {0x4000087, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(VertexFormatOf(c.mask), c.code) << std::hex << c.mask;
}

TEST_F(ApiTest, InitAllocatesByMaskAndWritersFollowTheLock) {
  CVertexBuffer vb;
  vb.Type = VB_POSITION | VB_COLOR | VB_TEX0 | VB_NORMAL | VB_MORPH;
  vb.Init(3, 3, 1);
  EXPECT_EQ(vb.Format, 5);
  for (int i = 0; i < 12; i++) ASSERT_EQ(vb.Colors[i], 1.0f);
  EXPECT_EQ(vb.mtl.morph_slots[0] >= 0, true);

  vb.SetVertex(1, 1, 2, 3);
  vb.LockStream(0);
  vb.SetVertex(1, 7, 8, 9);
  vb.SetNormal(1, 0, 1, 0);
  vb.SetTexCoo(1, 0.5f, 0.25f);  // ignored while a stream is locked
  vb.UnlockStream();
  EXPECT_EQ(vb.LockTarget, -1);
  EXPECT_EQ(vb.Positions[3], 1.0f);
  EXPECT_EQ(vb.MorphPositions[0][3], 7.0f);
  EXPECT_EQ(vb.MorphNormals[0][4], 1.0f);
  EXPECT_EQ(vb.TexCoo[0][2], 0.0f);
  vb.SetTexCoo(1, 0.5f, 0.25f);
  EXPECT_EQ(vb.TexCoo[0][3], 0.25f);

  vb.SetColor(2, 0x00FF8000u);
  EXPECT_FLOAT_EQ(vb.Colors[8], 0.0f);
  EXPECT_FLOAT_EQ(vb.Colors[9], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(vb.Colors[10], 1.0f);
  EXPECT_FLOAT_EQ(vb.Colors[11], 1.0f);
  vb.Release();
  EXPECT_EQ(vb.Type, 0u);
  EXPECT_EQ(vb.Positions, nullptr);
  EXPECT_EQ(vb.mtl.slot_vertex, -1);
}

TEST_F(ApiTest, SkinPackedValuesFollowBothWriters) {
  CVertexBuffer vb;
  vb.Type = VB_POSITION | VB_NORMAL | VB_TEX0 | VB_SKINNING;
  vb.Init(2, 0);
  EXPECT_EQ(vb.Skin[5], 0.0f);
  vb.SetMatrixIndex(1, 1, 7);
  vb.SetWeights(1, 1, 0.25f);
  EXPECT_FLOAT_EQ(vb.Skin[5], 14.25f);
  vb.SetMatrixIndex(1, 1, 3);
  EXPECT_FLOAT_EQ(vb.Skin[5], 6.25f);
  vb.InitWeights(1, 1);
  EXPECT_FLOAT_EQ(vb.Weights[5], 0.0f);
  vb.Release();
}

TEST_F(ApiTest, RegistryTracksLiveBuffers) {
  const int before = VertexBufferContainer.List.count;
  const int inits = api3d_number_vertexbuffers;
  CVertexBuffer* a = new CVertexBuffer;
  CVertexBuffer b;
  a->Type = b.Type = VB_POSITION;
  a->Init(3, 3);
  b.Init(3, 3);
  EXPECT_EQ(VertexBufferContainer.List.count, before + 2);
  EXPECT_EQ(api3d_number_vertexbuffers, inits + 2);
  EXPECT_EQ(a->Api, TheClass3DAPI);
  DELETEVERTEXBUFFER(a);
  EXPECT_EQ(VertexBufferContainer.List.count, before + 1);
  EXPECT_EQ(VertexBufferContainer.List.last->data, &b);
  b.Release();
  b.Release();  // released twice, or never initialised: harmless
  EXPECT_EQ(VertexBufferContainer.List.count, before);
}

TEST_F(ApiTest, ReleaseWaitsForTheSorter) {
  CVertexBuffer vb;
  vb.Type = VB_POSITION;
  vb.Init(3, 3);
  vb.BeginSort();
  std::atomic<bool> handed_back{false};
  std::thread sorter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    vb.Indices[0] = 2;  // the sorter's last write happens before Release frees
    handed_back = true;
    vb.EndSort(1);
  });
  vb.Release();
  EXPECT_TRUE(handed_back);
  sorter.join();
  EXPECT_EQ(vb.Indices, nullptr);
}

// A sort run as a job holds the buffer until the job ends, however long
// that takes: Release blocks on the job's group and frees nothing before.
// The job is held until a thread waits in the job's group: the release
// itself, or, when the release returned first (as one that gave up after a
// bounded wait did), the releasing thread's own wait after it.
TEST_F(ApiTest, ReleaseWaitsForTheSortJob) {
  CVertexBuffer vb;
  vb.Type = VB_POSITION;
  vb.Init(3, 3);
  qor::JobGroup jobs;
  std::mutex m;
  std::condition_variable cv;
  bool go = false, released = false;
  std::atomic<bool> released_early{false}, had_indices{false};
  vb.BeginSort(&jobs);
  jobs.run([&] {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return go; });
    released_early = released;
    had_indices = vb.Indices != nullptr;
    if (vb.Indices) vb.Indices[0] = 2;
    return 0;
  });
  std::thread releaser([&] {
    vb.Release();
    {
      std::lock_guard<std::mutex> lock(m);
      released = true;
    }
    jobs.wait();
  });
  jobs.wait_for_waiter();
  {
    std::lock_guard<std::mutex> lock(m);
    go = true;
  }
  cv.notify_all();
  releaser.join();
  jobs.wait();
  EXPECT_FALSE(released_early);
  EXPECT_TRUE(had_indices);
  EXPECT_EQ(vb.Indices, nullptr);
  EXPECT_EQ(vb.SortState.load(), 0);
  EXPECT_EQ(vb.SortJobs, nullptr);
}

// ------------------------------------------------------------ from meshes

namespace {

// Two triangles sharing the edge 1-2, with distinct data per vertex.
struct Quad {
  CObject3D mesh;
  Quad() {
    mesh.Init(4, 2);
    for (int i = 0; i < 4; i++) {
      CVertex& v = mesh.Vertices[i];
      v.Stok.Init(float(i), float(i * 2), float(i * 3));
      v.Calc.Init(-float(i), 0, 1);
      v.Calc2.Init(0.1f * i, 0.2f, 0.3f);
      v.Norm.Init(0, 0, -1);
      v.NormCalc.Init(1, 0, 0);
      v.Map.Init(0.1f * i, 0.9f);
      v.Map2.Init(0.5f, 0.05f * i);
      v.SetDiffuse(0.25f * i, 0.5f, 0.75f, 1.0f);
      v.Mass = 0.125f * i;
    }
    mesh.Faces[0].Init(0, 1, 2);
    mesh.Faces[1].Init(2, 1, 3);
    for (int f = 0; f < 2; f++) {
      mesh.Faces[f].tag = f;
      mesh.Faces[f].mp0.Init(f + 0.1f, 0);
      mesh.Faces[f].mp1.Init(f + 0.2f, 0);
      mesh.Faces[f].mp2.Init(f + 0.3f, 0);
      mesh.Faces[f].Norm.Init(0, 0, 1);
      mesh.Faces[f].NormCalc.Init(0, 1, 0);
    }
    mesh.SetFaces();
  }
  ~Quad() { mesh.Free(); }
};

const float* packed(const CVertexBuffer& vb) { return reinterpret_cast<const float*>(vb.mtl.packed); }

}  // namespace

TEST_F(ApiTest, CreateFrom2PacksTheMeshDataInTheFormatLayout) {
  Quad q;
  CVertexBuffer vb;
  vb.CreateFrom2(&q.mesh, VB_POSITION | VB_COLOR | VB_TEX0 | VB_VERTEX_MAPPING);  // code 3
  ASSERT_EQ(vb.Format, 3);
  ASSERT_EQ(vb.mtl.packed_size, 4 * 36);
  const float* p = packed(vb);
  for (int i = 0; i < 4; i++) {
    const CVertex& v = q.mesh.Vertices[i];
    const float want[9] = {v.Stok.x, v.Stok.y, v.Stok.z, v.Diffuse.r, v.Diffuse.g,
                           v.Diffuse.b, v.Diffuse.a, v.Map.x, v.Map.y};
    for (int k = 0; k < 9; k++) EXPECT_EQ(p[9 * i + k], want[k]) << i << "," << k;
  }
  const uint32_t want_idx[6] = {0, 1, 2, 2, 1, 3};
  EXPECT_EQ(memcmp(vb.Indices, want_idx, sizeof want_idx), 0);
  vb.Release();
}

TEST_F(ApiTest, CreateFrom2ReadsTheAlternativeSources) {
  Quad q;
  CVertexBuffer vb;
  vb.CreateFrom2(&q.mesh, VB_POSITION | VB_NORMAL | VB_COLOR | VB_CALC | VB_COLOR_FROM_CALC2);
  const CVertex& v = q.mesh.Vertices[3];
  EXPECT_EQ(vb.Positions[9], v.Calc.x);
  EXPECT_EQ(vb.Normals[9], v.NormCalc.x);
  EXPECT_EQ(vb.Colors[12], v.Calc2.x);
  EXPECT_EQ(vb.Colors[15], v.Mass);
  vb.Release();

  // Face corners give the first coordinates; the later face wins.
  vb.CreateFrom2(&q.mesh, VB_POSITION | VB_TEX0);
  EXPECT_FLOAT_EQ(vb.TexCoo[0][2 * 0], 0.1f);
  EXPECT_FLOAT_EQ(vb.TexCoo[0][2 * 1], 1.2f);
  EXPECT_FLOAT_EQ(vb.TexCoo[0][2 * 2], 1.1f);
  vb.Release();

  // Skinning: weights from the diffuse floats, bones from the low bytes.
  uint16_t bones[4] = {0x105, 2, 3, 4};
  memcpy(&q.mesh.Vertices[1].Map2, bones, 8);
  vb.CreateFrom2(&q.mesh, VB_POSITION | VB_NORMAL | VB_TEX0 | VB_SKINNING);
  EXPECT_EQ(vb.Bones[4], 5);
  EXPECT_FLOAT_EQ(vb.Skin[4], 5 * 2 + 0.25f);
  vb.Release();

  // Morph bit with normals: exactly one stream, left unfilled.
  vb.CreateFrom2(&q.mesh, VB_POSITION | VB_NORMAL | VB_MORPH);
  EXPECT_EQ(vb.nStreams, 1);
  EXPECT_EQ(vb.MorphPositions[0][3], 0.0f);
  vb.Release();
}

TEST_F(ApiTest, CreateFromKeepsOnlyTaggedFaces) {
  Quad q;
  CVertexBuffer vb;
  vb.CreateFrom(&q.mesh, 7, VB_POSITION);
  EXPECT_EQ(vb.Initialised, 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(q.mesh.Vertices[i].mark, 0);

  vb.CreateFrom(&q.mesh, 1, VB_POSITION | VB_TEX0);
  ASSERT_EQ(vb.nVertices, 3);  // mesh vertices 1, 2, 3
  EXPECT_EQ(vb.nIndices, 3);
  EXPECT_EQ(vb.Positions[0], 1.0f);
  const uint32_t want[3] = {1, 0, 2};  // face (2, 1, 3) in compacted numbers
  EXPECT_EQ(memcmp(vb.Indices, want, sizeof want), 0);
  EXPECT_FLOAT_EQ(vb.TexCoo[0][2 * 1], 1.1f);
  EXPECT_EQ(q.mesh.Vertices[0].mark, 0);
  EXPECT_EQ(q.mesh.Vertices[3].mark, 1);
  vb.Release();
}

TEST_F(ApiTest, EdgeRefillTakesFaceNormalsBySign) {
  Quad q;
  CVertexBuffer vb;
  vb.Type = VB_POSITION | VB_NORMAL;
  vb.Init(2, 0);
  vb.VertexSource = static_cast<int32_t*>(malloc(2 * sizeof(int32_t)));
  vb.NormalSource = static_cast<int32_t*>(malloc(2 * sizeof(int32_t)));
  vb.VertexSource[0] = 3;
  vb.VertexSource[1] = 1;
  vb.NormalSource[0] = 1;
  vb.NormalSource[1] = -1;  // face 0, negated
  vb.FillMorphStreamEDGESDG(0, &q.mesh);
  EXPECT_EQ(vb.Positions[0], 3.0f);
  EXPECT_EQ(vb.Normals[2], 1.0f);
  EXPECT_EQ(vb.Normals[5], -1.0f);
  vb.FillMorphStreamEDGESDGCalc(0, &q.mesh);
  EXPECT_EQ(vb.Positions[0], -3.0f);
  EXPECT_EQ(vb.Normals[4], -1.0f);
  vb.Release();
}

TEST_F(ApiTest, SphereMapLightingFamily) {
  Quad q;
  q.mesh.Vertices[2].Norm.Init(0.6f, 0.0f, -0.8f);
  CVertexBuffer vb;
  vb.PhongVertexBuffer(&q.mesh);
  EXPECT_EQ(vb.Source, &q.mesh);
  EXPECT_EQ(vb.Type, 199u);
  EXPECT_FLOAT_EQ(vb.TexCoo[1][2 * 2 + 1], 0.9f);  // old coordinates moved to the second set
  EXPECT_FLOAT_EQ(vb.TexCoo[0][2 * 2], 0.8f);

  CMatrix m;
  m.Id();
  vb.ApplyPhong(m, &q.mesh, 0.5f);
  EXPECT_FLOAT_EQ(vb.Colors[4 * 2], 0.8f * 0.5f);
  EXPECT_FLOAT_EQ(vb.Colors[4 * 0], 1.0f * 0.5f);
  EXPECT_FLOAT_EQ(q.mesh.Vertices[2].NormCalc.x, 0.6f);
  vb.ApplyWhitePhong(m, &q.mesh, 1.0f);
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(vb.TexCoo[0][2 * i], 0.5f);
    EXPECT_FLOAT_EQ(vb.TexCoo[0][2 * i + 1], 0.5f);
    EXPECT_FLOAT_EQ(vb.Colors[4 * i], 1.0f);
  }
  Quad other;
  for (int i = 0; i < 4; i++) other.mesh.Vertices[i].Stok.Init(10, 10, 10);
  vb.ApplyMorph(&q.mesh, &other.mesh, 0.5f);
  EXPECT_FLOAT_EQ(vb.Positions[3 * 2 + 1], 4 + (10 - 4) * 0.5f);
  vb.Release();
}

TEST_F(ApiTest, MeshFreeReleasesItsBuffersThroughTheHook) {
  EXPECT_NE(MeshReleaseVertexBuffer, nullptr);
  const int before = VertexBufferContainer.List.count;
  CVertexBuffer* vb = new CVertexBuffer;
  vb->Type = VB_POSITION;
  vb->Init(3, 3);
  MeshReleaseVertexBuffer(vb);
  EXPECT_EQ(VertexBufferContainer.List.count, before);
}

// The groups' layer summary follows groups added, removed and edited in
// place (the editor says so), and an empty or negative layer counts as none.
TEST(VertexBufferGroups, LayerSummaryFollowsTheGroups) {
  CVertexBuffer vb;
  EXPECT_EQ(vb.GroupLayers(), 0);
  CIndicesSE opaque, blended, odd;
  blended.render_bits = 2;
  odd.render_bits = -1;
  vb.Groups.Add(&odd);
  EXPECT_EQ(vb.GroupLayers(), 0);
  vb.Groups.Add(&opaque);
  EXPECT_EQ(vb.GroupLayers(), 1);
  vb.Groups.Add(&blended);
  EXPECT_EQ(vb.GroupLayers(), 3);
  vb.Groups.Del(1);  // the opaque group
  EXPECT_EQ(vb.GroupLayers(), 2);
  odd.render_bits = 0;
  vb.NoteGroupsChanged();
  EXPECT_EQ(vb.GroupLayers(), 3);
  vb.Groups.Free();  // the groups are this test's
}
