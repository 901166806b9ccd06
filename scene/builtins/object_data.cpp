// The current object's vertex and face records, one at a time: positions,
// normals, texture coordinates, bone weights and indices, face corners,
// tags, reference bytes and textures. Nothing is recomputed here:
// prepareObject or calculateNormals finish the mesh. Without a current
// object, for a vertex or face number outside the mesh, a weight or index
// slot outside 0..3, a corner naming no vertex or a coordinate that is not
// a finite number, a row answers -1 (-1.0) and writes nothing.
#include <cmath>

#include "animation/skinning.h"
#include "mesh/object3d.h"
#include "scene/builtins/object_modelling.h"
#include "scene/current_object.h"
#include "script/runtime/builtin_kit.h"

using builtins::DONE;
using builtins::FAILED;
using builtins::VectorArg;
using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

constexpr int kBoneSlots = 4;
// Bone indices are stored times this.
constexpr int kIndexScale = 4;

int I(const Variable* v, int k) { return v[k].value_int; }

CVertex* VertexOf(int n) {
  CObject3D* o = CurrentMesh();
  return o && n >= 0 && n < o->nVertices && o->Vertices ? &o->Vertices[n] : nullptr;
}

CFace* FaceOf(int n) {
  CObject3D* o = CurrentMesh();
  return o && n >= 0 && n < o->nFaces && o->Faces ? &o->Faces[n] : nullptr;
}

bool Corner(int i) {
  CObject3D* o = CurrentMesh();
  return o && i >= 0 && i < o->nVertices;
}

int32_t Put(float* out, const CVector& p) {
  if (!out) return FAILED;
  out[0] = p.x, out[1] = p.y, out[2] = p.z;
  return DONE;
}

int32_t get_nb_vertices(Variable*) {
  CObject3D* o = CurrentMesh();
  return o ? o->nVertices : FAILED;
}

int32_t get_nb_faces(Variable*) {
  CObject3D* o = CurrentMesh();
  return o ? o->nFaces : FAILED;
}

template <CVector CVertex::*Field>
int32_t get_vertex_vector(Variable* v) {
  CVertex* x = VertexOf(I(v, 0));
  return x ? Put(VectorArg(v[1]), x->*Field) : FAILED;
}

int32_t get_map(Variable* v) {
  CVertex* x = VertexOf(I(v, 0));
  float* out = VectorArg(v[1]);
  if (!x || !out) return FAILED;
  out[0] = x->Map.x;
  out[1] = x->Map.y;
  return DONE;
}

// The two float variables the texts name take u and v.
int32_t get_vertex_map(Variable* v) {
  CVertex* x = VertexOf(I(v, 0));
  Fonction* f = qor::rt::calling_function(nullptr);
  Variable* u = f ? qor::rt::find_var(f, v[1].text) : nullptr;
  Variable* w = f ? qor::rt::find_var(f, v[2].text) : nullptr;
  if (!x || !u || !w || u->type != VAR_FLOAT || w->type != VAR_FLOAT) return FAILED;
  u->value_float = x->Map.x;
  w->value_float = x->Map.y;
  return DONE;
}

int32_t set_vertex(Variable* v) {
  CVertex* x = VertexOf(I(v, 0));
  const float* p = VectorArg(v[1]);
  if (!x || !p || !modelling::Finite(p, 3)) return FAILED;
  x->Stok = {p[0], p[1], p[2]};
  return DONE;
}

int32_t set_vertex_map(Variable* v) {
  CVertex* x = VertexOf(I(v, 0));
  const float m[2] = {v[1].value_float, v[2].value_float};
  if (!x || !modelling::Finite(m, 2)) return FAILED;
  x->Map = {m[0], m[1]};
  return DONE;
}

float* WeightOf(CVertex* x, int i) {
  if (!x || i < 0 || i >= kBoneSlots) return nullptr;
  float* w[kBoneSlots] = {&x->Diffuse.r, &x->Diffuse.g, &x->Diffuse.b, &x->Diffuse.a};
  return w[i];
}

float get_weight(Variable* v) {
  const float* w = WeightOf(VertexOf(I(v, 0)), I(v, 1));
  return w ? *w : -1.0f;
}

int32_t set_weight(Variable* v) {
  float* w = WeightOf(VertexOf(I(v, 0)), I(v, 1));
  if (!w || !std::isfinite(v[2].value_float)) return FAILED;
  *w = v[2].value_float;
  return DONE;
}

// The four bone indices travel packed in the second texture coordinates.
int32_t get_index(Variable* v) {
  CVertex* x = VertexOf(I(v, 0));
  const int i = I(v, 1);
  if (!x || i < 0 || i >= kBoneSlots) return FAILED;
  uint16_t bones[kBoneSlots];
  UnpackBones(x->Map2, bones);
  return bones[i] >> 2;
}

int32_t set_index(Variable* v) {
  CVertex* x = VertexOf(I(v, 0));
  const int i = I(v, 1);
  if (!x || i < 0 || i >= kBoneSlots) return FAILED;
  uint16_t bones[kBoneSlots];
  UnpackBones(x->Map2, bones);
  bones[i] = uint16_t(uint32_t(I(v, 2)) * kIndexScale);
  PackBones(x->Map2, bones);
  return DONE;
}

int32_t get_face_normal(Variable* v) {
  CFace* f = FaceOf(I(v, 0));
  return f ? Put(VectorArg(v[1]), f->Norm) : FAILED;
}

template <int K>
int32_t get_face_corner(Variable* v) {
  CFace* f = FaceOf(I(v, 0));
  if (!f) return FAILED;
  return K == 0 ? f->n0 : K == 1 ? f->n1 : f->n2;
}

int32_t set_face(Variable* v) {
  CFace* f = FaceOf(I(v, 0));
  if (!f || !Corner(I(v, 1)) || !Corner(I(v, 2)) || !Corner(I(v, 3))) return FAILED;
  f->Init(I(v, 1), I(v, 2), I(v, 3));
  return DONE;
}

int32_t set_face_quad(Variable* v) {
  const int n = I(v, 0);
  CFace* a = FaceOf(n);
  CFace* b = n < INT32_MAX ? FaceOf(n + 1) : nullptr;
  for (int k = 1; k <= 4; k++)
    if (!Corner(I(v, k))) return FAILED;
  if (!a || !b) return FAILED;
  a->Init(I(v, 1), I(v, 2), I(v, 3));
  b->Init(I(v, 1), I(v, 3), I(v, 4));
  return DONE;
}

int32_t set_face_tag(Variable* v) {
  CFace* f = FaceOf(I(v, 0));
  if (!f) return FAILED;
  f->tag = I(v, 1);
  return DONE;
}

int32_t get_tag(Variable* v) {
  CFace* f = FaceOf(I(v, 0));
  return f ? f->tag : FAILED;
}

int32_t set_face_ref(Variable* v) {
  CFace* f = FaceOf(I(v, 0));
  if (!f) return FAILED;
  f->mark = uint8_t(I(v, 1));
  return DONE;
}

int32_t get_ref(Variable* v) {
  CFace* f = FaceOf(I(v, 0));
  return f ? int32_t(f->mark) : FAILED;
}

template <short CFace::*Field>
int32_t get_face_texture(Variable* v) {
  CFace* f = FaceOf(I(v, 0));
  return f ? int32_t(f->*Field) : FAILED;
}

template <short CFace::*Field>
int32_t set_face_texture(Variable* v) {
  CFace* f = FaceOf(I(v, 0));
  if (!f) return FAILED;
  f->*Field = short(uint16_t(uint32_t(I(v, 1))));
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kObjectDataRows[] = {
    {"getnbVertices", as_int<get_nb_vertices>},
    {"getnbFaces", as_int<get_nb_faces>},
    {"getVertex", as_int<get_vertex_vector<&CVertex::Stok>>},
    {"getNormal", as_int<get_vertex_vector<&CVertex::Norm>>},
    {"getMap", as_int<get_map>},
    {"getVertexMap", as_int<get_vertex_map>},
    {"setVertice", as_int<set_vertex>},
    {"setVertex", as_int<set_vertex>},
    {"setVerticeMap", as_int<set_vertex_map>},
    {"setVertexMap", as_int<set_vertex_map>},
    {"setWeight", as_int<set_weight>},
    {"getIndex", as_int<get_index>},
    {"setIndex", as_int<set_index>},
    {"getNormalFace", as_int<get_face_normal>},
    {"getFaceV0", as_int<get_face_corner<0>>},
    {"getFaceV1", as_int<get_face_corner<1>>},
    {"getFaceV2", as_int<get_face_corner<2>>},
    {"setFace", as_int<set_face>},
    {"setFaceQuad", as_int<set_face_quad>},
    {"setFaceTag", as_int<set_face_tag>},
    {"getTag", as_int<get_tag>},
    {"setFaceRef", as_int<set_face_ref>},
    {"getRef", as_int<get_ref>},
    {"getFaceTexture", as_int<get_face_texture<&CFace::nT>>},
    {"getFaceTexture2", as_int<get_face_texture<&CFace::nT2>>},
    {"setFaceTexture", as_int<set_face_texture<&CFace::nT>>},
    {"setFaceTexture2", as_int<set_face_texture<&CFace::nT2>>},
};

constexpr FloatRow kObjectDataFloatRows[] = {
    {"getWeight", as_float<get_weight>},
};

}  // namespace

void ObjectDataRowsInstall() {
  qor::registry::bind_builtins(kObjectDataRows);
  qor::registry::bind_builtins(kObjectDataFloatRows);
}
