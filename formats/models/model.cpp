// The model container: lookups, key interpolation, the frame computation
// and the release of everything.
#include "formats/models/model.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

CMatrix RotTrans(const CQuaternion& q, const CVector& v) {
  CMatrix M;
  M.Id();
  M.OrientationQuaternion(q);
  M.Translation(v);
  return M;
}

CMatrix Rot(const CQuaternion& q) { return RotTrans(q, {0, 0, 0}); }

CMatrix Framed(const CMatrix& M) {
  CMatrix R;
  R.CFrame(M);
  return R;
}

template <class T>
T* first_named(const std::vector<T*>& list, const char* name) {
  if (!name) return nullptr;
  for (T* x : list)
    if (strcmp(x->name, name) == 0) return x;
  return nullptr;
}

template <class T>
T* first_with_id(const std::vector<T*>& list, long long id) {
  for (T* x : list)
    if (x->id == id) return x;
  return nullptr;
}

template <class T>
std::vector<T*> pointers(std::vector<T>& list) {
  std::vector<T*> out;
  for (T& x : list) out.push_back(&x);
  return out;
}

template <class T>
std::vector<T*> pointers(const std::vector<std::unique_ptr<T>>& list) {
  std::vector<T*> out;
  for (auto& x : list) out.push_back(x.get());
  return out;
}

}  // namespace

void (*ModelFreeMeshBuffers)(BASIC3D_Mesh& mesh) = nullptr;

void BASIC3D_Mesh::FreeBuffers() {
  if (ModelFreeMeshBuffers) ModelFreeMeshBuffers(*this);
}

// ---------------------------------------------------------------- limbs and clusters

BASIC3D_Limb* BASIC3D::GetLimb(const char* name) const { return first_named(pointers(limbs), name); }
BASIC3D_Limb* BASIC3D::GetLimbById(long long id) const { return first_with_id(pointers(limbs), id); }

BASIC3D_Mesh* BASIC3D::GetMeshFromLimb(const char* name) const {
  for (auto& m : meshes)
    if (m->GetLimb(name)) return m.get();
  return nullptr;
}

BASIC3D_Limb* BASIC3D_Mesh::GetLimb(const char* name) const { return first_named(limbs, name); }
BASIC3D_Limb* BASIC3D_Mesh::GetLimbById(long long id) const { return first_with_id(limbs, id); }
BASIC3D_Cluster* BASIC3D_Mesh::GetCluster(const char* name) { return first_named(pointers(clusters), name); }
BASIC3D_Cluster* BASIC3D_Mesh::GetClusterById(long long id) { return first_with_id(pointers(clusters), id); }


BASIC3D_Mesh::BASIC3D_Mesh() {
  for (CMatrix* M : {&keyMatrix, &keyRotation, &world, &worldRotation, &pivotTranslation, &pivotRotationMatrix,
                     &local, &localRotation, &chain, &animChain, &animRotationChain, &rootKey})
    M->Id();
  rotation.Id();
  pivotRotation.Id();
}

BASIC3D_Mesh::~BASIC3D_Mesh() {
  FreeObject();
  FreeBuffers();
}

BASIC3D_Influence* BASIC3D_Mesh::Influences() const {
  if (!object || !(flags & BASIC3D_SKINNED)) return nullptr;
  return static_cast<BASIC3D_Influence*>(object->Influences);
}

void BASIC3D_Mesh::FreeObject() {
  if (!object) return;
  // The influence array is ours whatever the flags say now.
  delete[] static_cast<BASIC3D_Influence*>(object->Influences);
  object->Influences = nullptr;
  object->Free();
  delete object;
  object = nullptr;
}

BASIC3D_Key* BASIC3D_Mesh::FindKey(int frame) {
  auto it = keyIndex.find(frame);
  return it == keyIndex.end() ? nullptr : &keys[it->second].second;
}

BASIC3D_Key& BASIC3D_Mesh::Key(int frame) {
  auto [it, added] = keyIndex.try_emplace(frame, (uint32_t)keys.size());
  if (added) keys.emplace_back(frame, BASIC3D_Key{});
  return keys[it->second].second;
}

void BASIC3D_Mesh::ClearKeys() {
  keys.clear();
  keyIndex.clear();
}

namespace {

// The frame numbers of the records that hold a rotation (or a position), in
// insertion order, at most kMaxKeyFrames of them.
template <class Has>
std::vector<int> KeyFrames(const std::vector<std::pair<int, BASIC3D_Key>>& keys, Has has) {
  std::vector<int> frames;
  for (auto& k : keys) {
    if (frames.size() == BASIC3D_Mesh::kMaxKeyFrames) break;
    if (has(k.second)) frames.push_back(k.first);
  }
  return frames;
}

}  // namespace

void BASIC3D_Mesh::SetKeys() {
  if (keys.empty()) return;
  // Fills frames a+1 .. b-1 of each consecutive pair through fill(j, f).
  // Frame numbers are gathered before filling, since filling appends.
  auto fill_gaps = [&](const std::vector<int>& frames, auto fill) {
    for (size_t i = 0; i + 1 < frames.size(); i++) {
      const int a = frames[i], b = frames[i + 1];
      if (b <= a + 1) continue;
      if ((int64_t)b - a - 1 > (int64_t)(kMaxKeyRecords - std::min(keys.size(), kMaxKeyRecords))) continue;
      for (int j = a + 1; j < b; j++) fill(a, b, j, (float)(j - a) / (float)(b - a));
    }
  };
  fill_gaps(KeyFrames(keys, [](const BASIC3D_Key& k) { return k.rotation != nullptr; }),
            [&](int a, int b, int j, float f) {
              const CQuaternion qa = *FindKey(a)->rotation, qb = *FindKey(b)->rotation;
              auto q = std::make_unique<CQuaternion>();
              q->Init(qa.s + (qb.s - qa.s) * f, qa.n.x + (qb.n.x - qa.n.x) * f, qa.n.y + (qb.n.y - qa.n.y) * f,
                      qa.n.z + (qb.n.z - qa.n.z) * f);
              q->Normalise();
              Key(j).rotation = std::move(q);
            });
  fill_gaps(KeyFrames(keys, [](const BASIC3D_Key& k) { return k.position != nullptr; }),
            [&](int a, int b, int j, float f) {
              const CVector pa = *FindKey(a)->position, pb = *FindKey(b)->position;
              Key(j).position = std::make_unique<CVector>(pa + (pb - pa) * f);
            });
}

BASIC3D_Mesh& BASIC3D::Mesh(int id) {
  if (BASIC3D_Mesh* m = FindMesh(id)) return *m;
  meshes.push_back(std::make_unique<BASIC3D_Mesh>());
  meshes.back()->id = id;
  return *meshes.back();
}

BASIC3D_Mesh* BASIC3D::FindMesh(int id) const {
  for (auto& m : meshes)
    if (m->id == id) return m.get();
  return nullptr;
}

BASIC3D_Mesh* BASIC3D::GetMesh(const char* name) const {
  if (!name) return nullptr;
  for (auto& m : meshes)
    if (m->hasName && m->name == name) return m.get();
  return nullptr;
}

BASIC3D_Material* BASIC3D::GetMaterial(uint32_t id) {
  BASIC3D_Material* found = nullptr;
  for (auto& m : materials)
    if (m.id == id) found = &m;
  return found;
}

BASIC3D_Texture* BASIC3D::GetTexture(uint32_t id) {
  BASIC3D_Texture* found = nullptr;
  for (auto& t : textures)
    if (t.id == id) found = &t;
  return found;
}

void BASIC3D::SetFlag(int index, int value) {
  if (index >= 0 && index < 3) flags[index] = (uint8_t)value;
}

void BASIC3D::SetKeyframer() {
  for (auto& m : meshes) m->SetKeys();
}

void BASIC3D::ComputeFrame(int frame, float t) {
  // Stage 1: key and local matrices. Lookups of parents and bones below may
  // append records, so the list is walked by index.
  for (size_t i = 0; i < meshes.size(); i++) {
    BASIC3D_Mesh& M = *meshes[i];
    M.visited = 0;
    M.keyMatrix.Id();
    M.keyRotation.Id();
    const size_t n = M.keys.size();
    if (frame >= 1 && n >= 2) {
      const BASIC3D_Key* k0 = M.FindKey((int)(frame % n));
      const BASIC3D_Key* k1 = M.FindKey((int)((frame + 1) % n));
      if (k0 && k1) {
        CVector P{0, 0, 0};
        if (k0->position && k1->position) P = *k0->position * (1 - t) + *k1->position * t;
        CQuaternion R;
        R.Id();
        if (k0->rotation && k1->rotation) {
          const CQuaternion &a = *k0->rotation, &b = *k1->rotation;
          R.Init(a.s * (1 - t) + b.s * t, a.n.x * (1 - t) + b.n.x * t, a.n.y * (1 - t) + b.n.y * t,
                 a.n.z * (1 - t) + b.n.z * t);
          R.Normalise();
        }
        // The key matrices turn by the blended rotation.
        M.keyMatrix = RotTrans(R, P);
        M.keyRotation = Rot(R);
      }
    }
    M.local = RotTrans(M.rotation, M.position);
    M.localRotation = Rot(M.rotation);
    M.pivotTranslation.Id();
    M.pivotTranslation.Translation(M.pivot);
    M.pivotRotationMatrix = Rot(M.pivotRotation);
    M.animChain.Id();
    M.animRotationChain.Id();
  }

  // Stage 2: the parent chain, level by level.
  for (uint32_t p = 0; p < 64; p++) {
    for (size_t i = 0; i < meshes.size(); i++) {
      BASIC3D_Mesh& M = *meshes[i];
      if (M.visited != 0) continue;
      if (p == 0) {
        if (M.parent != -1 && M.parent != 0) continue;
        M.chain = M.local;
        M.animChain = M.keyMatrix;
        M.animRotationChain = M.keyRotation;
        M.rootKey = M.keyMatrix;
        M.visited = 1;
        continue;
      }
      if (M.parent == -1 || M.parent == 0) continue;  // a root made after pass 0
      BASIC3D_Mesh* P = FindMesh(M.parent);
      if (!P) P = &Mesh(M.parent);  // a parent that names no mesh gets a record
      if (P->visited != p) continue;
      M.rootKey = P->rootKey;
      if (!(M.flags & BASIC3D_PIVOT_KEYS)) {
        if (M.parent >= 0) {
          M.chain = M.local * P->chain;
          M.animChain = M.chain * M.pivotTranslation.Inverse4x4() * M.keyMatrix * M.pivotTranslation * P->animChain;
        } else {
          M.chain = M.local;
          M.animChain = M.keyMatrix;
          M.animRotationChain = M.keyRotation;
        }
      } else {
        const CMatrix X = M.pivotRotationMatrix * M.pivotTranslation;
        M.animChain = X.Inverse4x4() * M.keyMatrix * X * P->animChain;
      }
      M.visited = p + 1;
    }
  }

  // Stage 3: placements and skinned vertices.
  for (size_t i = 0; i < meshes.size(); i++) {
    BASIC3D_Mesh& M = *meshes[i];
    if (!M.object) continue;
    BASIC3D_Influence* inf = M.Influences();
    if (!inf) {
      if (frame < 1) {
        M.world = Framed(M.chain);
      } else {
        M.world = Framed(M.animChain);
        M.worldRotation = Framed(M.animRotationChain);
      }
      continue;
    }
    for (int v = 0; v < M.object->nVertices; v++) {
      CVertex& vx = M.object->Vertices[v];
      const BASIC3D_Influence& in = inf[v];
      CVector P{0, 0, 0}, N{0, 0, 0};
      float W = 0;
      for (int j = 0; j < in.count && j < BASIC3D_MAX_INFLUENCES; j++) {
        BASIC3D_Mesh& bone = Mesh(in.bones[j]);
        const CMatrix& R = bone.animRotationChain;
        P += (in.offsets[j] * bone.animChain) * in.weights[j];
        N += (vx.Norm * R) * in.weights[j];
        W += in.weights[j];
      }
      if (W != 0) {
        vx.Calc = P * (1 / W);
        vx.NormCalc = N * (1 / W);
      } else {
        // No weight: the vertex stays at its rest position.
        vx.Calc = vx.Stok;
        vx.NormCalc = vx.Norm;
      }
    }
    CMatrix I;
    I.Id();
    M.world = M.worldRotation = Framed(I);
  }
}

void BASIC3D::Free() {
  for (auto& m : meshes) m->limbs.clear();
  limbs.clear();
  meshes.clear();
  materials.clear();
  textures.clear();
}

void BASIC3D::Merge(BASIC3D& from) {
  for (auto& t : from.textures) textures.push_back(std::move(t));
  for (auto& m : from.materials) materials.push_back(m);
  for (auto& m : from.meshes) {
    BASIC3D_Mesh* old = FindMesh(m->id);
    if (!old) {
      meshes.push_back(std::move(m));
      continue;
    }
    if (!m->hasName) {
      // Made by a lookup (keys, a parent, a bone): the mesh the model holds
      // stays and takes the keys.
      for (auto& k : m->keys) {
        BASIC3D_Key& to = old->Key(k.first);
        if (k.second.rotation) to.rotation = std::move(k.second.rotation);
        if (k.second.position) to.position = std::move(k.second.position);
      }
      if (m->morphNameLength) old->morphNameLength = m->morphNameLength;
      continue;
    }
    for (auto& mine : meshes)
      if (mine.get() == old) mine = std::move(m);
  }
  from.meshes.clear();
  from.textures.clear();
  from.materials.clear();
}

bool BASIC3D::refuse(const char* why, size_t offset) {
  if (error.empty()) error = std::string(why) + " (offset " + std::to_string(offset) + ")";
  return false;
}
