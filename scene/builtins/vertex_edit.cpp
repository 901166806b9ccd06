// Vertex-buffer editing rows: a script locks the drawing buffer of an
// added object, sets positions, normals, texture coordinates or triangle
// indices one by one, and unlocks it so that the buffer is uploaded again.
//
// One lock exists at a time, shared by the vertex and the index rows. A
// second lock, or a lock of another scene's object, first unlocks the held
// buffer (which then reaches the GPU) when it still lives. Setters do
// nothing and answer -1 without a lock, outside the buffer's vertex or
// index count, or when the lock was taken in another scene than the one
// running.
#include <mutex>

#include "render/api/vertexbuffer.h"
#include "scene/builtins/anim_rows.h"
#include "scene/builtins/bone_rows.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;

namespace {

struct Lock {
  QOR* scene = nullptr;
  int n = -1;
  CVertexBuffer* vb = nullptr;  // null: nothing locked
} lock;

// Whether the buffer is one the render API still holds.
bool Lives(const CVertexBuffer* vb) {
  std::lock_guard<std::mutex> hold(VertexBufferContainer.Lock);
  for (CElement<CVertexBuffer*>* e = VertexBufferContainer.List.first; e; e = e->next)
    if (e->data == vb) return true;
  return false;
}

// The locked buffer when it belongs to the running scene's object.
CVertexBuffer* Held() {
  QOR* s = builtins::ActingScene();
  if (!lock.vb || lock.scene != s || !s || !qor::in_range(lock.n, QOR_MAX_OBJECTS)) return nullptr;
  return s->AddedVB[lock.n] == lock.vb ? lock.vb : nullptr;
}

void Unlock(bool indices) {
  CVertexBuffer* vb = lock.vb;
  if (vb && (Held() || Lives(vb))) {
    if (indices) vb->UnlockIndices();
    else vb->UnlockVertices();
  }
  lock = Lock();
}

int32_t take(Variable* v, bool vertices) {
  if (lock.vb) Unlock(!vertices);
  const int n = v[0].value_int;
  if (!bone_rows::AddedObject(n)) return FAILED;
  CVertexBuffer* vb = builtins::ActingScene()->AddedVB[n];
  if (!vb) return FAILED;
  lock.scene = builtins::ActingScene();
  lock.n = n;
  lock.vb = vb;
  if (vertices) vb->LockVertices();
  return DONE;
}

int32_t lock_vertices(Variable* v) { return take(v, true); }
int32_t lock_indices(Variable* v) { return take(v, false); }

int32_t unlock_vertices(Variable*) {
  Unlock(false);
  return DONE;
}

int32_t unlock_indices(Variable*) {
  Unlock(true);
  return DONE;
}

// The held buffer when vertex nv lies within it.
CVertexBuffer* HeldVertex(int nv) {
  CVertexBuffer* vb = Held();
  return vb && qor::in_range(nv, vb->nVertices) ? vb : nullptr;
}

}  // namespace

int32_t script_set_vertex(Variable* v) {
  CVertexBuffer* vb = HeldVertex(v[0].value_int);
  const float* p = builtins::VectorArg(v[1]);
  if (!vb || !vb->Positions || !p) return FAILED;
  vb->SetVertex(v[0].value_int, p[0], p[1], p[2]);
  return DONE;
}

namespace {

int32_t set_normal(Variable* v) {
  CVertexBuffer* vb = HeldVertex(v[0].value_int);
  const float* p = builtins::VectorArg(v[1]);
  if (!vb || !vb->Normals || !p) return FAILED;
  vb->SetNormal(v[0].value_int, p[0], p[1], p[2]);
  return DONE;
}

int32_t set_texcoo(Variable* v) {
  CVertexBuffer* vb = HeldVertex(v[0].value_int);
  if (!vb || !vb->TexCoo[0]) return FAILED;
  vb->SetTexCoo(v[0].value_int, v[1].value_float, v[2].value_float);
  return DONE;
}

// Triangle nf within the index count, its three indices within the
// vertex count.
int32_t set_indices(Variable* v) {
  CVertexBuffer* vb = Held();
  const int nf = v[0].value_int;
  if (!vb || !vb->Indices || nf < 0 || nf >= vb->nIndices / 3) return FAILED;
  for (int k = 1; k <= 3; k++)
    if (!qor::in_range(v[k].value_int, vb->nVertices)) return FAILED;
  vb->SetIndices(nf, v[1].value_int, v[2].value_int, v[3].value_int);
  return DONE;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

// setVertex is not bound here: the first row of that name is the mesh
// construction's, and a call binds to the first row of a name.
constexpr IntRow kRows[] = {
    {"VBlock", as_int<lock_vertices>},
    {"VBunlock", as_int<unlock_vertices>},
    {"setNormal", as_int<set_normal>},
    {"setTexCoo", as_int<set_texcoo>},
    {"VIlock", as_int<lock_indices>},
    {"VIunlock", as_int<unlock_indices>},
    {"setIndices", as_int<set_indices>},
};

}  // namespace

void VertexEditRowsInstall() { qor::registry::bind_builtins(kRows); }

void AnimationRowsInstall() {
  AnimKeyRowsInstall();
  CloneShadingRowsInstall();
  CloneAnimRowsInstall();
  CloneBoneRowsInstall();
  BoneKeyRowsInstall();
  KeyRangeRowsInstall();
  VertexEditRowsInstall();
}
