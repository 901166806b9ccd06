// The card templates and the card cloud of the vertex impostors.
#include "mesh/toolbox/vertex_cards.h"

#include <cstdint>
#include <cstdlib>

#include "foundation/matrix.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/small.h"

namespace {

struct CardVertex {
  float x, y, z, u, v;
};

// Three double-sided squares in the xz, yz and xy planes.
constexpr CardVertex kStarVertices[24] = {
    {2, 0, -2, 1, 0},  {-2, 0, -2, 0, 0}, {-2, 0, 2, 0, 1},  {2, 0, 2, 1, 1},  {-2, 0, -2, 1, 0}, {2, 0, -2, 0, 0},
    {2, 0, 2, 0, 1},   {-2, 0, 2, 1, 1},  {0, -2, -2, 1, 0}, {0, -2, 2, 0, 0}, {0, 2, 2, 0, 1},   {0, 2, -2, 1, 1},
    {2, -2, 0, 1, 0},  {-2, -2, 0, 0, 0}, {-2, 2, 0, 0, 1},  {2, 2, 0, 1, 1},  {0, -2, 2, 1, 0},  {0, -2, -2, 0, 0},
    {0, 2, -2, 0, 1},  {0, 2, 2, 1, 1},   {-2, -2, 0, 1, 0}, {2, -2, 0, 0, 0}, {2, 2, 0, 0, 1},   {-2, 2, 0, 1, 1}};
constexpr int kStarFaces[12][3] = {{0, 2, 1},    {0, 3, 2},    {4, 6, 5},    {4, 7, 6},    {11, 10, 9},  {11, 9, 8},
                                   {15, 14, 13}, {15, 13, 12}, {19, 18, 17}, {19, 17, 16}, {23, 22, 21}, {23, 21, 20}};
// The two vertical squares of the star: its vertices 8 to 23.
constexpr int kVerticalFaces[8][3] = {{3, 2, 1},   {3, 1, 0},   {7, 6, 5},     {7, 5, 4},
                                      {11, 10, 9}, {11, 9, 8}, {15, 14, 13}, {15, 13, 12}};
constexpr CardVertex kQuadVertices[4] = {{0, 0, 0, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 1}, {0, 0, 0, 0, 1}};
constexpr int kQuadFaces[2][3] = {{0, 1, 2}, {0, 2, 3}};

struct Template {
  const CardVertex* vertices;
  int nv;
  const int (*faces)[3];
  int nf;
};

Template card_template(CardKind kind) {
  switch (kind) {
    case CardKind::Star: return {kStarVertices, 24, kStarFaces, 12};
    case CardKind::VerticalStar: return {kStarVertices + 8, 16, kVerticalFaces, 8};
    case CardKind::Quad: break;
  }
  return {kQuadVertices, 4, kQuadFaces, 2};
}

CObject3D* make_card(CardKind kind, float L) {
  const Template t = card_template(kind);
  auto* o = new CObject3D();
  o->Init(t.nv, t.nf);
  const float k = 0.25f * L;
  for (int i = 0; i < t.nv; i++) {
    CVertex& v = o->Vertices[i];
    v.Stok = CVector{t.vertices[i].x * k, t.vertices[i].y * k, t.vertices[i].z * k};
    v.Map = CVector2{t.vertices[i].u, t.vertices[i].v};
    v.tag = v.Fixed = 0;
  }
  for (int f = 0; f < t.nf; f++) {
    CFace& face = o->Faces[f];
    face.Init(t.faces[f][0], t.faces[f][1], t.faces[f][2]);
    face.nT = 0;
    face.tag = 0;
    face.tag2 = 0;
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Rot = CVector{0, 0, 0};
  return o;
}


CObject3D* working_mesh(CObject3D* source, int level) {
  if (level == 0) return source->Duplicate2();
  CObject3D* once = source->Tesselate2();
  if (level != 2 || !once) return once;
  CObject3D* twice = once->Tesselate2();
  DisposeObject(once);
  return twice;
}

bool valid(const CObject3D& o, const CFace& f) {
  return f.n0 >= 0 && f.n0 < o.nVertices && f.n1 >= 0 && f.n1 < o.nVertices && f.n2 >= 0 && f.n2 < o.nVertices;
}

float mean_longest_edge(const CObject3D& W) {
  double sum = 0;
  for (int f = 0; f < W.nFaces; f++) {
    const CFace& face = W.Faces[f];
    if (!valid(W, face)) continue;
    const CVector &a = W.Vertices[face.n0].Stok, &b = W.Vertices[face.n1].Stok, &c = W.Vertices[face.n2].Stok;
    float e = (b - a).Norme();
    const float e2 = (c - a).Norme(), e3 = (b - c).Norme();
    if (e2 > e) e = e2;
    if (e3 > e) e = e3;
    sum += e;
  }
  return float(sum / W.nFaces);
}

float spin360() { return float(std::rand() % 360); }

}  // namespace

int CardVertices(CardKind kind) { return card_template(kind).nv; }
int CardFaces(CardKind kind) { return card_template(kind).nf; }

CObject3D* BuildVertexCards(CObject3D* source, CardKind kind, int level, const CardKeys& keys) {
  if (!source || level < 0) return nullptr;
  source->awake();
  CObject3D* W = working_mesh(source, level);
  if (!W) return nullptr;
  if (W->nFaces <= 0) {
    DisposeObject(W);
    return nullptr;
  }
  const int64_t room = int64_t(W->nVertices) * CardVertices(kind) + 1000;
  const int64_t faceRoom = int64_t(W->nVertices) * CardFaces(kind) + 1000;
  if (room > INT32_MAX || faceRoom > INT32_MAX) {
    DisposeObject(W);
    return nullptr;
  }
  float L = mean_longest_edge(*W);
  const bool star = kind == CardKind::Star;
  if (star && keys.rightShift) L *= 1.5f;
  CObject3D* card = make_card(kind, L);
  CGenerator gen{int(room), int(faceRoom)};
  for (int i = 0; i < W->nVertices; i++) {
    card->Coo = W->Vertices[i].Stok;
    if (star && keys.rightShift) {
      card->Coo.x += (float(std::rand() % 100) * 0.01f - 0.5f) * L;
      card->Coo.z += (float(std::rand() % 100) * 0.01f - 0.5f) * L;
      const float x = spin360(), y = spin360();
      card->Rot = CVector{x, y, spin360()};
    }
    if (kind == CardKind::Star && keys.leftShift) {
      const float x = spin360(), y = spin360();
      card->Rot = CVector{x, y, spin360()};
    } else if (kind == CardKind::VerticalStar && keys.leftShift) {
      const float x = float(std::rand() % 80 - 40), y = spin360();
      card->Rot = CVector{x, y, float(std::rand() % 80 - 40)};
    }
    if (star && keys.leftControl) {
      CMatrix M;
      M.Id();
      M.RotationDegre(card->Rot);
      M.Scaling(1.5f, 1.0f, 1.5f);
      CMatrix N = M;
      M.Translation(card->Coo);
      card->Calculate(&M, &N);
    } else {
      card->Calculate();
    }
    gen.AddCalc(card);
  }
  CObject3D* cloud = gen.pResObjet();
  DisposeObject(card);
  DisposeObject(W);
  return cloud;
}
