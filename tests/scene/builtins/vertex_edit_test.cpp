// Vertex-buffer editing rows on an added object's drawing buffer: the
// positions, normals, texture coordinates and indices written are what
// the GL driver holds once the buffer is unlocked (read back with
// glGetBufferSubData), and numbers outside the buffer change nothing.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <vector>

#include "mesh/object3d.h"
#include "platform/gl/metal_renderer.h"
#include "scene/builtins/anim_rows.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/scene/gl_scene.h"

using builtin_test::Args;
using builtin_test::call;

namespace {

// The driver's read-back entries: the engine binds only what it calls, and
// its loader opened the driver's library for every later look-up.
template <class F>
F Entry(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// The bytes of GL buffer slot `slot` as the driver holds them.
std::vector<float> ReadBack(int slot) {
  static const auto glGetBufferParameteriv = Entry<PFNGLGETBUFFERPARAMETERIVPROC>("glGetBufferParameteriv");
  static const auto glGetBufferSubData = Entry<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");
  std::vector<float> out;
  if (slot < 0 || !glGetBufferParameteriv || !glGetBufferSubData) return out;
  const GLuint name = kernelMETALRender->MTL_Buffers[slot];
  if (!name) return out;
  GLint size = 0;
  glBindBuffer(GL_COPY_READ_BUFFER, name);
  glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
  out.resize(size / 4);
  glGetBufferSubData(GL_COPY_READ_BUFFER, 0, (GLsizeiptr)out.size() * 4, out.data());
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  return out;
}

// Whether the floats hold the values at some place.
bool Holds(const std::vector<float>& data, std::initializer_list<float> values) {
  const std::vector<float> v(values);
  for (size_t i = 0; i + v.size() <= data.size(); i++)
    if (std::memcmp(&data[i], v.data(), v.size() * 4) == 0) return true;
  return false;
}

bool HoldsIndices(int slot, uint32_t a, uint32_t b, uint32_t c) {
  const std::vector<float> f = ReadBack(slot);
  std::vector<uint32_t> u(f.size());
  std::memcpy(u.data(), f.data(), f.size() * 4);
  for (size_t i = 0; i + 3 <= u.size(); i++)
    if (u[i] == a && u[i + 1] == b && u[i + 2] == c) return true;
  // Sixteen-bit indices.
  std::vector<uint16_t> h(f.size() * 2);
  std::memcpy(h.data(), f.data(), f.size() * 4);
  for (size_t i = 0; i + 3 <= h.size(); i++)
    if (h[i] == a && h[i + 1] == b && h[i + 2] == c) return true;
  return false;
}

class SceneGLVertexEdit : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    OwnScene::SetUp();
    for (int k = 0; k < 2; k++) {
      add_added(new CObject3D);
      CVertexBuffer* vb = new CVertexBuffer;
      vb->Type = VB_POSITION | VB_NORMAL | VB_TEX0;
      vb->Init(4, 6);
      for (int i = 0; i < 4; i++) {
        vb->SetVertex(i, 0, 0, 0);
        vb->SetNormal(i, 0, 0, 1);
        vb->SetTexCoo(i, 0, 0);
      }
      vb->SetIndices(0, 0, 1, 2);
      vb->SetIndices(1, 1, 3, 2);
      vb->UnlockVertices();
      vb->UnlockIndices();
      scene->AddedVB[k] = vb;
    }
  }
  void TearDown() override {
    if (!scene) return;
    call("VBunlock", Args());
    for (int k = 0; k < 2; k++) {
      DELETEVERTEXBUFFER(scene->AddedVB[k]);
      scene->AddedVB[k] = nullptr;
    }
    OwnScene::TearDown();
  }
  CVertexBuffer& vb(int k) { return *scene->AddedVB[k]; }
};

}  // namespace

TEST_F(SceneGLVertexEdit, EditsReachTheDriver) {
  float p[3] = {1.5f, 2.5f, 3.5f}, n[3] = {0.25f, 0.5f, 0.75f};
  // Without a lock nothing is written.
  EXPECT_EQ(script_set_vertex(Args().i(1).s(p, 3).v.data()), -1);
  EXPECT_EQ(call("VBlock", Args().i(0)), 0);
  EXPECT_EQ(script_set_vertex(Args().i(1).s(p, 3).v.data()), 0);
  EXPECT_EQ(call("setNormal", Args().i(2).s(n, 3)), 0);
  EXPECT_EQ(call("setTexCoo", Args().i(3).f(0.125f).f(0.875f)), 0);
  // Past the vertex count: refused, the arrays unchanged.
  EXPECT_EQ(script_set_vertex(Args().i(4).s(p, 3).v.data()), -1);
  EXPECT_EQ(call("setNormal", Args().i(-1).s(n, 3)), -1);
  EXPECT_EQ(call("setTexCoo", Args().i(4).f(1).f(1)), -1);
  EXPECT_FALSE(Holds(ReadBack(vb(0).mtl.slot_vertex), {1.5f, 2.5f, 3.5f}));
  EXPECT_EQ(call("VBunlock", Args()), 0);
  const std::vector<float> gpu = ReadBack(vb(0).mtl.slot_vertex);
  ASSERT_FALSE(gpu.empty());
  EXPECT_TRUE(Holds(gpu, {1.5f, 2.5f, 3.5f}));
  EXPECT_TRUE(Holds(gpu, {0.25f, 0.5f, 0.75f}));
  EXPECT_TRUE(Holds(gpu, {0.125f, 0.875f}));
  EXPECT_EQ(script_set_vertex(Args().i(1).s(p, 3).v.data()), -1);  // unlocked

  // A second lock first unlocks the held buffer, which reaches the driver.
  float q[3] = {-4, -5, -6};
  EXPECT_EQ(call("VBlock", Args().i(0)), 0);
  EXPECT_EQ(script_set_vertex(Args().i(0).s(q, 3).v.data()), 0);
  EXPECT_EQ(call("VBlock", Args().i(1)), 0);
  EXPECT_TRUE(Holds(ReadBack(vb(0).mtl.slot_vertex), {-4, -5, -6}));
  // An empty slot locks nothing.
  EXPECT_EQ(call("VBlock", Args().i(5)), -1);
  EXPECT_EQ(script_set_vertex(Args().i(0).s(q, 3).v.data()), -1);

  // Indices: within the triangle count and the vertex count only.
  EXPECT_EQ(call("VIlock", Args().i(1)), 0);
  EXPECT_EQ(call("setIndices", Args().i(1).i(3).i(0).i(2)), 0);
  EXPECT_EQ(call("setIndices", Args().i(2).i(0).i(1).i(2)), -1);
  EXPECT_EQ(call("setIndices", Args().i(0).i(0).i(1).i(4)), -1);
  EXPECT_EQ(call("VIunlock", Args()), 0);
  EXPECT_TRUE(HoldsIndices(vb(1).mtl.slot_index, 3, 0, 2));
  EXPECT_TRUE(HoldsIndices(vb(1).mtl.slot_index, 0, 1, 2));
  EXPECT_EQ(call("setIndices", Args().i(1).i(0).i(0).i(0)), -1);
}

// A lock taken in one scene writes nothing while another scene runs.
TEST_F(SceneGLVertexEdit, ALockOfAnotherSceneWritesNothing) {
  float p[3] = {9, 9, 9};
  EXPECT_EQ(call("VBlock", Args().i(0)), 0);
  auto other = std::make_unique<QOR>();
  ActualScene = other.get();
  EXPECT_EQ(script_set_vertex(Args().i(0).s(p, 3).v.data()), -1);
  ActualScene = scene.get();
  EXPECT_EQ(script_set_vertex(Args().i(0).s(p, 3).v.data()), 0);
}
