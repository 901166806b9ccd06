#include "mesh/alloc.h"
#include "mesh/object3d.h"
#include "mesh/spheretree.h"

#include <atomic>
#include <cstdlib>
#include <utility>
#include <cstring>


int SIZE_LIGHTMAPS = 16;
void SetLightMapSize(int s) { SIZE_LIGHTMAPS = s; }

void (*MeshReleaseVertexBuffer)(CVertexBuffer* vb) = nullptr;
void (*CPhysicObject::Release)(CPhysicObject* body) = nullptr;

CPhysicObject::~CPhysicObject() {
  // The physics engine frees what it installed; without it, the sphere tree
  // a mesh was given is the mesh's own.
  if (Release && (Pob || SphereTree || Extra)) Release(this);
  else FreeSphereTree(SphereTree);
  Pob = Extra = nullptr;
  SphereTree = nullptr;
}


uint64_t NextMeshSerial() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

CObject3D::CObject3D() {
  Name[0] = 0;
  M.Id();
  MR.Id();
  for (int& p : Params) p = -1;
  for (auto& k : Keys) k = nullptr;
  memset(Planes, 0, sizeof(Planes));
  OptMini = CVector{0, 0, 0};
  OptMaxi = CVector{0, 0, 0};
}

CObject3D::CObject3D(CObject3D&& o) noexcept
    : Placed(o.Placed), nVertices(o.nVertices), nFaces(o.nFaces), Coo(o.Coo), Rot(o.Rot),
      Vertices(o.Vertices), Faces(o.Faces), Influences(o.Influences), M(o.M), MR(o.MR),
      Radius(o.Radius), Shadowed(o.Shadowed), Precalc(o.Precalc), DrawOrder(o.DrawOrder),
      NoWriteZ(o.NoWriteZ), EdgesD(o.EdgesD), Physic(std::move(o.Physic)), MCV(o.MCV),
      MCVWidth(o.MCVWidth), ObjBoolean(o.ObjBoolean), ObjLighting(o.ObjLighting),
      ObjThird(o.ObjThird), Edges(o.Edges), OptMini(o.OptMini), OptMaxi(o.OptMaxi),
      nKeys(o.nKeys), Key1(o.Key1), Key2(o.Key2), Interpolant(o.Interpolant), Status(o.Status),
      Attribut(o.Attribut), Attribut2(o.Attribut2), Attribut3(o.Attribut3),
      Attribut4(o.Attribut4), SmoothingGroups(o.SmoothingGroups), ClothIndex(o.ClothIndex), XMin(o.XMin), XMax(o.XMax), YMin(o.YMin),
      YMax(o.YMax), ZMin(o.ZMin), ZMax(o.ZMax), nPlanes(o.nPlanes), F012(o.F012),
      hitFace(o.hitFace), hitPoint(o.hitPoint), hitRatio(o.hitRatio), hitNormal(o.hitNormal),
      ObjSecond(o.ObjSecond), Modified(o.Modified), Moved(o.Moved), Env(o.Env), Group(o.Group),
      AnimString(o.AnimString), Velocities(o.Velocities), Forces(o.Forces), Packed(o.Packed),
      FullStream(o.FullStream), OptCenter(o.OptCenter), Impostor(o.Impostor), TagMin(o.TagMin),
      TagMax(o.TagMax), nGroup(o.nGroup), Mini(o.Mini), Maxi(o.Maxi),
      UnitMin(o.UnitMin), UnitMax(o.UnitMax), UnitCentre(o.UnitCentre), VB(o.VB), VB2(o.VB2),
      DrawFlat(o.DrawFlat), NoCollide(o.NoCollide), OnlyShadow(o.OnlyShadow), Lod(o.Lod),
      NoLodDraw(o.NoLodDraw), SortWindow(o.SortWindow), OccCenter(o.OccCenter),
      OccRadius(o.OccRadius), Grid(o.Grid), SwapFile(o.SwapFile), Sleeping(o.Sleeping),
      BumpInAlpha(o.BumpInAlpha), Referent(o.Referent), BaseObject(o.BaseObject),
      LightCoo(o.LightCoo), LightFactor(o.LightFactor), LightRange(o.LightRange),
      AmbientContext(o.AmbientContext), LightContext(o.LightContext), SpotMappingContext(o.SpotMappingContext),
      DaylightContext(o.DaylightContext), LightAndAmbientContext(o.LightAndAmbientContext),
      ShadowOneContext(o.ShadowOneContext), ShadowFourtyContext(o.ShadowFourtyContext),
      ShadowSpotlightContext(o.ShadowSpotlightContext), ShadowSpotContext(o.ShadowSpotContext),
      VSParams(o.VSParams), PSParams(o.PSParams), ZBufferContext(o.ZBufferContext),
      ZBufferMappingContext(o.ZBufferMappingContext), EdgesDGContext(o.EdgesDGContext), FaceTree(std::move(o.FaceTree)) {
  memcpy(Name, o.Name, sizeof Name);
  memcpy(Params, o.Params, sizeof Params);
  memcpy(Keys, o.Keys, sizeof Keys);
  memcpy(Planes, o.Planes, sizeof Planes);
  memcpy(ContextSlots, o.ContextSlots, sizeof ContextSlots);
  memcpy(PlaneBlurStep, o.PlaneBlurStep, sizeof PlaneBlurStep);
  memcpy(PlaneBlurCount, o.PlaneBlurCount, sizeof PlaneBlurCount);
  memcpy(ReflectionMode, o.ReflectionMode, sizeof ReflectionMode);
  memcpy(ReflectionFactor, o.ReflectionFactor, sizeof ReflectionFactor);
  // What the record owns or links to now belongs to this one only.
  o.Vertices = nullptr;
  o.Faces = nullptr;
  o.nVertices = o.nFaces = 0;
  o.Influences = nullptr;
  o.EdgesD = nullptr;
  o.Edges = nullptr;
  o.MCV = nullptr;
  o.MCVWidth = 0;
  o.ObjBoolean = o.ObjLighting = o.ObjThird = o.ObjSecond = nullptr;
  for (auto& k : o.Keys) k = nullptr;
  o.nKeys = 0;
  o.AnimString = nullptr;
  o.Velocities = o.Forces = nullptr;
  o.Packed = nullptr;
  o.VB = o.VB2 = nullptr;
  o.Grid = nullptr;
  o.SwapFile = -1;
  o.Sleeping = 0;
}

CObject3D TakeOver(CObject3D* heap) {
  if (!heap) return CObject3D();
  CObject3D r(std::move(*heap));
  delete heap;
  return r;
}

void CObject3D::Init(int nv, int nf) {
  Modified.Touch();
  nVertices = nFaces = 0;
  Vertices = nullptr;
  Faces = nullptr;
  if (nv <= 0 || nf < 0) return;
  // The arrays come zeroed (marks and attributes included).
  Vertices = NewMeshArray<CVertex>(nv);
  if (nf > 0) Faces = NewMeshArray<CFace>(nf);
  nVertices = nv;
  nFaces = nf;
  Status = 0;
}

void CObject3D::Init2(int nv, int nf, int) {
  int status = Status;
  Init(nv, nf);
  Status = status;
  for (int i = 0; i < nFaces; i++) Faces[i].nT = 0;
}

static void ReleaseVB(CVertexBuffer*& vb) {
  if (vb && MeshReleaseVertexBuffer) MeshReleaseVertexBuffer(vb);
  vb = nullptr;
}

static void ReleaseAttached(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

void CObject3D::FreeKeys() {
  for (int k = 0; k < nKeys && k < MESH_MAX_KEYS; k++) {
    delete[] Keys[k];
    Keys[k] = nullptr;
  }
  nKeys = 0;
}

bool CObject3D::AllocKeys(int n) {
  if (n < 0 || n > MESH_MAX_KEYS) return false;
  for (int k = 0; k < n; k++) Keys[k] = nVertices > 0 ? NewMeshArray<CShortVertex>(nVertices) : nullptr;
  nKeys = n;
  return true;
}

void CObject3D::Free() {
  Modified.Touch();
  FaceTree.reset();
  if (Packed) {
    free(Packed);
    Packed = nullptr;
    ReleaseVB(VB);
    ReleaseVB(VB2);
    return;
  }
  delete[] Velocities;
  delete[] Forces;
  Velocities = Forces = nullptr;
  ReleaseAttached(ObjThird);
  ReleaseAttached(ObjBoolean);
  ReleaseAttached(ObjLighting);
  ReleaseAttached(ObjSecond);
  delete[] Vertices;
  delete[] Faces;
  Vertices = nullptr;
  Faces = nullptr;
  nVertices = nFaces = 0;
  FreeKeys();
  if (EdgesD) {
    EdgesD->Free();
    delete EdgesD;
    EdgesD = nullptr;
  }
  delete Edges;  // the cloth's springs
  Edges = nullptr;
  free(AnimString);
  AnimString = nullptr;
  ReleaseVB(VB);
  ReleaseVB(VB2);
}

void CObject3D::SetFaces() {
  Modified.Touch();
  CVertex* v = Vertices;
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    f.v0 = v + f.n0;
    f.v1 = v + f.n1;
    f.v2 = v + f.n2;
  }
}

void naming(char* dst, const char* src) {
  const void* end = memchr(src, 0, MESH_NAME_SIZE);
  if (!end) {
    memcpy(dst, "OBJ", 4);
    return;
  }
  size_t n = (const char*)end - src;
  memmove(dst, src, n);
  dst[n] = 0;
}

bool IsNan(float f) {
  uint32_t bits;
  memcpy(&bits, &f, 4);
  return (bits & 0x7FFFFFFFu) >= 0x7F800001u;
}

int anim_stringlen(const CObject3D* o) {
  if (!o->AnimString) return 0;
  const char* s = o->AnimString;
  if (o->nKeys <= 0) return (int)strlen(s);
  int at = 0;
  for (int k = 0; k < o->nKeys; k++) {
    at += (int)strlen(s + at);
    if (k + 1 < o->nKeys) at++;
  }
  return at;
}

static char* CopyAnimString(const CObject3D* src) {
  if (!src->AnimString) return nullptr;
  int n = anim_stringlen(src);
  char* t = (char*)calloc(n + 1, 1);
  memcpy(t, src->AnimString, n);
  return t;
}

void CObject3D::InheritSettings(const CObject3D* src) {
  Coo = src->Coo;
  Rot = src->Rot;
  memcpy(Planes, src->Planes, sizeof(Planes));
  nPlanes = src->nPlanes;
  memcpy(Params, src->Params, 16 * sizeof(int));
  Group = src->Group;
  Status = src->Status;
  Attribut = src->Attribut;
  Attribut2 = src->Attribut2;
  Attribut3 = src->Attribut3;
  SmoothingGroups = src->SmoothingGroups;
  Env = src->Env;
  nGroup = src->nGroup;
}

CObject3D* CObject3D::Duplicate2() {
  CObject3D* c = new CObject3D;
  naming(c->Name, Name);
  // Init's rule (no arrays without vertices), the arrays copied at once.
  c->Init(0, 0);
  if (nVertices > 0 && nFaces >= 0) {
    c->Vertices = NewMeshArrayCopy(Vertices, (size_t)nVertices);
    if (nFaces > 0) c->Faces = NewMeshArrayCopy(Faces, (size_t)nFaces);
    c->nVertices = nVertices;
    c->nFaces = nFaces;
    c->Status = 0;
  }
  c->AllocKeys(nKeys);
  for (int k = 0; k < c->nKeys; k++)
    if (Keys[k] && c->Keys[k]) memcpy(c->Keys[k], Keys[k], sizeof(CShortVertex) * nVertices);
  c->AnimString = CopyAnimString(this);
  c->SetFaces();
  c->InheritSettings(this);
  c->Impostor = Impostor;
  c->BaseObject = BaseObject;
  c->UnitMin = UnitMin, c->UnitMax = UnitMax, c->UnitCentre = UnitCentre;
  return c;
}

CObject3D CObject3D::Duplicate() { return TakeOver(Duplicate2()); }

void CObject3D::SetTexture(int n) {
  for (int i = 0; i < nFaces; i++) Faces[i].nT = (short)n;
}

void CObject3D::SetTexture2(int n) {
  for (int i = 0; i < nFaces; i++) Faces[i].nT2 = (short)n;
}

void CObject3D::SetRefTexture() {
  for (int i = 0; i < nVertices; i++) Vertices[i].tag = 0;
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    f.mark = 0;
    f.tag = 0;
    f.nT = f.nT2 = 0;
    f.nL = f.nLV = 0;
    f.tag2 = 0;
  }
}

static float& DiffuseComponent(CVertex& v, int index) {
  switch (index) {
    case 0: return v.Diffuse.r;
    case 1: return v.Diffuse.g;
    case 2: return v.Diffuse.b;
    default: return v.Diffuse.a;
  }
}

void CObject3D::SetBlend(int index, char axis) {
  if (index < 0 || index > 3) return;
  int comp = axis == 'X' ? 0 : axis == 'Y' ? 1 : axis == 'Z' ? 2 : axis == 'R' ? 3 : -1;
  if (comp < 0) return;
  float lo[4] = {1e7f, 1e7f, 1e7f, 1e7f}, hi[4] = {-1e7f, -1e7f, -1e7f, -1e7f};
  auto value = [](const CVertex& v, int c) {
    return c == 0 ? v.Stok.x : c == 1 ? v.Stok.y : c == 2 ? v.Stok.z : v.Stok.Norme();
  };
  for (int i = 0; i < nVertices; i++) {
    float x = value(Vertices[i], comp);
    if (x < lo[comp]) lo[comp] = x;
    if (x > hi[comp]) hi[comp] = x;
  }
  // A flat axis gives every vertex the weight 0 instead of 0/0.
  float span = hi[comp] - lo[comp];
  float k = span > 0 ? 1.0f / span : 0.0f;
  for (int i = 0; i < nVertices; i++)
    DiffuseComponent(Vertices[i], index) = (value(Vertices[i], comp) - lo[comp]) * k;
}

void CObject3D::ApplyBlending(int, CMatrix A, CMatrix B) {
  for (int i = 0; i < nVertices; i++) {
    CVertex& v = Vertices[i];
    float w = v.Diffuse.r;
    CVector pa = v.Stok * A, pb = v.Stok * B;
    v.Stok = pa * w + pb * (1 - w);
  }
}
