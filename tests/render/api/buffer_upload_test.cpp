// The buffer builders (multi-group in both layouts, single group, plain
// mesh copies, merged silhouette edges) send each slot once: the vertex and
// index bytes the driver holds after the build are the record's packed
// block and index array, the same bytes a second upload of the filled
// arrays gives, over many random meshes.
#include <dlfcn.h>

#include <cstring>
#include <random>
#include <vector>

#include "api_fixture.h"
#include "mesh/object3d.h"
#include "platform/gl/metal_renderer.h"

namespace {

template <class F>
F Entry(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// The bytes of GL buffer slot `slot` as the driver holds them.
std::vector<uint8_t> ReadBack(int slot) {
  static const auto get_parameter = Entry<PFNGLGETBUFFERPARAMETERIVPROC>("glGetBufferParameteriv");
  static const auto get_data = Entry<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");
  std::vector<uint8_t> out;
  if (slot < 0 || !get_parameter || !get_data) return out;
  const GLuint name = kernelMETALRender->MTL_Buffers[slot];
  if (!name) return out;
  GLint size = 0;
  glBindBuffer(GL_COPY_READ_BUFFER, name);
  get_parameter(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
  out.resize(size_t(size));
  get_data(GL_COPY_READ_BUFFER, 0, GLsizeiptr(size), out.data());
  return out;
}

// A w x h grid of quads with random heights, colours, maps, textures and
// render bits.
CObject3D* random_grid(std::mt19937& rng, int w, int h) {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  const int side = w + 1;
  CObject3D* o = new CObject3D;
  o->Init(side * (h + 1), 2 * w * h);
  for (int j = 0; j <= h; j++)
    for (int i = 0; i < side; i++) {
      CVertex& v = o->Vertices[j * side + i];
      memset((void*)&v, 0, sizeof v);
      v.Stok = {float(i), u(rng), float(j)};
      v.Norm = {u(rng) - 0.5f, 1, u(rng) - 0.5f};
      v.Map = {u(rng), u(rng)};
      v.Map2 = {u(rng), u(rng)};
      v.SetDiffuse(u(rng), u(rng), u(rng), u(rng));
    }
  std::uniform_int_distribution<int> texture(0, 3), bits(0, 1);
  int f = 0;
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) {
      const int a = j * side + i, b = a + 1, c = a + side + 1, d = a + side;
      for (int t = 0; t < 2; t++) {
        CFace& x = o->Faces[f++];
        memset((void*)&x, 0, sizeof x);
        x.Init(a, t ? c : b, t ? d : c);
        x.nT = short(texture(rng));
        x.nT2 = short(texture(rng));
        x.flag = bits(rng);
      }
    }
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

// The driver's bytes of a built buffer equal its packed block and indices,
// and again after the filled arrays go up a second time.
void expect_uploaded_as_filled(CVertexBuffer* vb) {
  ASSERT_GE(vb->mtl.slot_vertex, 0);
  const std::vector<uint8_t> vertices = ReadBack(vb->mtl.slot_vertex);
  const std::vector<uint8_t> indices = ReadBack(vb->mtl.slot_index);
  ASSERT_EQ(vertices.size(), size_t(vb->mtl.packed_size));
  EXPECT_EQ(memcmp(vertices.data(), vb->mtl.packed, vertices.size()), 0);
  ASSERT_EQ(indices.size(), size_t(vb->nIndicesMax) * 4);
  EXPECT_EQ(memcmp(indices.data(), vb->Indices, indices.size()), 0);
  vb->UploadVertices();
  vb->UnlockIndices();
  EXPECT_EQ(ReadBack(vb->mtl.slot_vertex), vertices);
  EXPECT_EQ(ReadBack(vb->mtl.slot_index), indices);
}

class BufferUpload : public ApiTest {};

}  // namespace

TEST_F(BufferUpload, EachBuilderSendsItsVerticesAndIndicesOnce) {
  struct Case {
    const char* name;
    CVertexBuffer* (*build)(CObject3D*);
  } cases[] = {
      {"multi-group, shared layout", [](CObject3D* o) { return Render.CreateMultiGroupFrom(o, 0xA1008D); }},
      {"multi-group, split layout", [](CObject3D* o) { return Render.CreateMultiGroupFrom(o, 0x20008D); }},
      {"multi-group, split layout, tile list",
       [](CObject3D* o) { return Render.CreateMultiGroupFrom(o, 0x20008D, nullptr); }},
      {"plain mesh copy",
       [](CObject3D* o) {
         CVertexBuffer* vb = new CVertexBuffer;
         vb->CreateFrom2(o, 0x8D);
         return vb;
       }},
      {"merged silhouette edges",
       [](CObject3D* o) {
         CVertexBuffer* vb = new CVertexBuffer;
         vb->CreateDegeneratedEdgesDynamicMerged(o, 0x20100D);
         return vb;
       }},
  };
  std::mt19937 rng(173);
  std::uniform_int_distribution<int> size(1, 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 40; round++) {
      CObject3D* o = random_grid(rng, size(rng), size(rng));
      // A grid of one texture and one render bit takes the single-group road.
      if (round % 8 == 0)
        for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = 1, o->Faces[f].flag = 0;
      const uint32_t before = kernelMETALRender->buffer_uploads;
      CVertexBuffer* vb = c.build(o);
      ASSERT_NE(vb, nullptr);
      EXPECT_EQ(kernelMETALRender->buffer_uploads - before, 2u) << "round " << round;
      expect_uploaded_as_filled(vb);
      DELETEVERTEXBUFFER(vb);
      o->Free();
      delete o;
    }
  }
}
