// Read-only geometry of any world or added object of the scene being run:
// vertex positions and normals, stored or transformed, face normals, morph
// keys, counts and face corners. Each row is one choice of table, record
// field and result form over one reader. An added object that shows
// another's mesh (Impostor) is read through that mesh; the number tests of
// the coordinate and corner members use the object's own counts, and also
// the shown mesh's so that nothing past its arrays is read. An object,
// vertex, face or key that names nothing answers -1 (vector and morph
// members, nothing written), 0.0 (coordinates) or 0 (corners, counts).
#include "mesh/object3d.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/object_modelling.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "script/runtime/builtin_kit.h"

using builtins::DONE;
using builtins::FAILED;
using builtins::VectorArg;
using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

constexpr ObjectTable W = ObjectTable::World;
constexpr ObjectTable A = ObjectTable::Added;

// The field a member reads: of a vertex or of a face.
enum class Field : uint8_t { Stok, Calc, Norm, NormCalc, FaceNorm, FaceNormCalc };

constexpr bool OfFace(Field f) { return f == Field::FaceNorm || f == Field::FaceNormCalc; }

// The object and the mesh whose data it shows.
struct Source {
  CObject3D* own = nullptr;
  CObject3D* mesh = nullptr;
};

Source Resolve(ObjectTable t, int n) {
  QOR* s = builtins::ActingScene();
  Source r;
  r.own = r.mesh = SceneSlot(s, t, n);
  if (r.own && t == A && r.own->Impostor >= 0) r.mesh = SceneSlot(s, A, r.own->Impostor);
  return r;
}

int Count(const CObject3D* o, bool faces) { return o ? (faces ? o->nFaces : o->nVertices) : 0; }

// Record k of the field's kind in the source; null when k names none.
const CVector* Read(const Source& s, Field f, int k) {
  const bool faces = OfFace(f);
  if (!s.mesh || k < 0 || k >= Count(s.own, faces) || k >= Count(s.mesh, faces)) return nullptr;
  if (faces) {
    if (!s.mesh->Faces) return nullptr;
    const CFace& x = s.mesh->Faces[k];
    return f == Field::FaceNorm ? &x.Norm : &x.NormCalc;
  }
  if (!s.mesh->Vertices) return nullptr;
  const CVertex& x = s.mesh->Vertices[k];
  return f == Field::Stok ? &x.Stok : f == Field::Calc ? &x.Calc : f == Field::Norm ? &x.Norm : &x.NormCalc;
}

template <ObjectTable T, Field F>
int32_t vector_member(Variable* v) {
  const CVector* p = Read(Resolve(T, v[0].value_int), F, v[1].value_int);
  float* out = VectorArg(v[2]);
  if (!p || !out) return FAILED;
  out[0] = p->x, out[1] = p->y, out[2] = p->z;
  return DONE;
}

template <ObjectTable T, Field F, int Axis>
float coordinate(Variable* v) {
  const CVector* p = Read(Resolve(T, v[0].value_int), F, v[1].value_int);
  if (!p) return 0.0f;
  return Axis == 0 ? p->x : Axis == 1 ? p->y : p->z;
}

template <ObjectTable T, bool Normal>
int32_t morph_member(Variable* v) {
  const Source s = Resolve(T, v[0].value_int);
  const int key = v[1].value_int, nv = v[2].value_int;
  float* out = VectorArg(v[3]);
  const CObject3D* m = s.mesh;
  if (!m || !out || key < 0 || key >= m->nKeys || key >= MESH_MAX_KEYS || !m->Keys[key] || nv < 0 ||
      nv >= m->nVertices)
    return FAILED;
  const CVector& p = Normal ? m->Keys[key][nv].Norm : m->Keys[key][nv].Stok;
  out[0] = p.x, out[1] = p.y, out[2] = p.z;
  return DONE;
}

template <ObjectTable T, bool Faces>
int32_t count_member(Variable* v) {
  return Count(Resolve(T, v[0].value_int).mesh, Faces);
}

template <ObjectTable T, int K>
int32_t corner_member(Variable* v) {
  const Source s = Resolve(T, v[0].value_int);
  const int nf = v[1].value_int;
  if (!s.mesh || !s.mesh->Faces || nf < 0 || nf >= Count(s.own, true) || nf >= Count(s.mesh, true)) return 0;
  const CFace& f = s.mesh->Faces[nf];
  return K == 0 ? f.n0 : K == 1 ? f.n1 : f.n2;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

// The vector members under both their names.
#define QOR_VECTOR_ROWS(world, worldAlias, added, addedAlias, field)                              \
  {world, as_int<vector_member<W, field>>}, {worldAlias, as_int<vector_member<W, field>>},        \
      {added, as_int<vector_member<A, field>>}, {addedAlias, as_int<vector_member<A, field>>}

constexpr IntRow kAccessorsIntRows[] = {
    QOR_VECTOR_ROWS("getWorldVertex", "getObjectWn", "getAddedVertex", "getObjectWAddn", Field::Stok),
    QOR_VECTOR_ROWS("getWorldVertexCalc", "getObjectCalcWn", "getAddedVertexCalc", "getObjectCalcWAddn", Field::Calc),
    QOR_VECTOR_ROWS("getWorldNormal", "getObjectNormalWn", "getAddedNormal", "getObjectNormalWAddn", Field::Norm),
    QOR_VECTOR_ROWS("getWorldNormalCalc", "getObjectNormalCalcWn", "getAddedNormalCalc", "getObjectNormalCalcWAddn",
                    Field::NormCalc),
    QOR_VECTOR_ROWS("getWorldFaceNormal", "getObjectFaceNormalWn", "getAddedFaceNormal", "getObjectFaceNormalWAddn",
                    Field::FaceNorm),
    QOR_VECTOR_ROWS("getWorldFaceNormalCalc", "getObjectFaceNormalCalcWn", "getAddedFaceNormalCalc",
                    "getObjectFaceNormalCalcWAddn", Field::FaceNormCalc),
    {"getWorldMorphVertex", as_int<morph_member<W, false>>},
    {"getAddedMorphVertex", as_int<morph_member<A, false>>},
    {"getWorldMorphNormal", as_int<morph_member<W, true>>},
    {"getAddedMorphNormal", as_int<morph_member<A, true>>},
    {"getWorldnv", as_int<count_member<W, false>>},
    {"getObjectWnv", as_int<count_member<W, false>>},
    {"getWorldnf", as_int<count_member<W, true>>},
    {"getObjectWnf", as_int<count_member<W, true>>},
    {"getAddednv", as_int<count_member<A, false>>},
    {"getObjectAnv", as_int<count_member<A, false>>},
    {"getAddednf", as_int<count_member<A, true>>},
    {"getObjectAnf", as_int<count_member<A, true>>},
    {"getWorldFaceIndices0", as_int<corner_member<W, 0>>},
    {"getWFaceIndices0", as_int<corner_member<W, 0>>},
    {"getWorldFaceIndices1", as_int<corner_member<W, 1>>},
    {"getWFaceIndices1", as_int<corner_member<W, 1>>},
    {"getWorldFaceIndices2", as_int<corner_member<W, 2>>},
    {"getWFaceIndices2", as_int<corner_member<W, 2>>},
    {"getAddedFaceIndices0", as_int<corner_member<A, 0>>},
    {"getWAddFaceIndices0", as_int<corner_member<A, 0>>},
    {"getAddedFaceIndices1", as_int<corner_member<A, 1>>},
    {"getWAddFaceIndices1", as_int<corner_member<A, 1>>},
    {"getAddedFaceIndices2", as_int<corner_member<A, 2>>},
    {"getWAddFaceIndices2", as_int<corner_member<A, 2>>},
};
#undef QOR_VECTOR_ROWS

// The three coordinates of one member.
#define QOR_COORD_ROWS(name, table, field)                                                  \
  {name "X", as_float<coordinate<table, field, 0>>}, {name "Y", as_float<coordinate<table, field, 1>>}, \
      {name "Z", as_float<coordinate<table, field, 2>>}

constexpr FloatRow kAccessorsFloatRows[] = {
    QOR_COORD_ROWS("getObjectWn", W, Field::Stok),
    QOR_COORD_ROWS("getObjectWAddn", A, Field::Stok),
    QOR_COORD_ROWS("getObjectCalcWn", W, Field::Calc),
    QOR_COORD_ROWS("getObjectCalcWAddn", A, Field::Calc),
    QOR_COORD_ROWS("getObjectNormalWn", W, Field::Norm),
    QOR_COORD_ROWS("getObjectNormalWAddn", A, Field::Norm),
    QOR_COORD_ROWS("getObjectNormalCalcWn", W, Field::NormCalc),
    QOR_COORD_ROWS("getObjectNormalCalcWAddn", A, Field::NormCalc),
    QOR_COORD_ROWS("getObjectFaceNormalWn", W, Field::FaceNorm),
    QOR_COORD_ROWS("getObjectFaceNormalWAddn", A, Field::FaceNorm),
    QOR_COORD_ROWS("getObjectFaceNormalCalcWn", W, Field::FaceNormCalc),
    QOR_COORD_ROWS("getObjectFaceNormalCalcWAddn", A, Field::FaceNormCalc),
};
#undef QOR_COORD_ROWS

}  // namespace

void AccessorRowsInstall() {
  qor::registry::bind_builtins(kAccessorsIntRows);
  qor::registry::bind_builtins(kAccessorsFloatRows);
}
