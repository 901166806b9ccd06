#pragma once
// Bone trees. A CTree owns a tree of CNode bones; each node holds its rest
// joint (the pivot), its current pose and 1,024 key slots per pose channel.
// The tree keeps one bone matrix per node id for the drawing and skinning
// code.
//
// Every recursive operation uses the visited-flag walk: a walk that starts at
// the root clears the flags; a node whose flag is set is skipped; children
// are visited in list order, a child that is the root itself skipped. So a
// cycle or a node listed under two parents never loops, and each id is
// handled once per walk. Operations on every node build an id table with one
// such walk (NodeTable) instead of one look-up walk per id.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "foundation/quaternion.h"

namespace qor {
struct ByteReader;
}

constexpr int TREE_KEYS = 1024;          // key slots per channel: 0 .. 1,023
constexpr int TREE_MAX_CHILDREN = 128;   // children a node holds
constexpr int TREE_CHILD_SLOTS = 256;    // size of the child array
constexpr int TREE_MAX_IDS = 4096;       // ids index `visited`
constexpr int TREE_MAX_STORED = 1536;    // id bound of a tree that is stored
constexpr int TREE_NAME_SIZE = 32;       // name with its NUL

inline bool ValidKey(int k) { return k >= 0 && k < TREE_KEYS; }

class CNode {
 public:
  int32_t id;
  CVector pivot;
  CQuaternion quaternion;
  CVector euler;
  CVector scale;
  CVector translate;
  CVector alteration;
  CVector alterationEuler;
  CQuaternion backupQuaternion;
  CVector backupEuler;
  CVector backupScale;
  CVector backupTranslate;
  char name[TREE_NAME_SIZE];
  uint8_t mark;
  CQuaternion keyQuaternion[TREE_KEYS];
  CVector keyEuler[TREE_KEYS];
  CVector keyTranslate[TREE_KEYS];
  CVector keyScale[TREE_KEYS];
  CNode* parent;
  CNode* children[TREE_CHILD_SLOTS];
  float boxData[11];
  int32_t nbChildren;
  float endMark;
  int32_t bodyIndex;
  int32_t selected;
  int32_t modulo;

  CNode();
  CNode(CNode* parent, int id);
  CNode(const CNode&) = delete;
  CNode& operator=(const CNode&) = delete;

  // Appends unless child is already listed or 128 children are held.
  bool Add(CNode* child);
  int IndexNode(const CNode* child) const;
  // The last occurrence takes the last child of the list; order not kept.
  void Del(CNode* child);

  void SetId(int i) { id = i; }
  void SetEuler(float x, float y, float z) { euler.Init(x, y, z); }
  void SetTranslate(float x, float y, float z) { translate.Init(x, y, z); }
  void SetScale(float x, float y, float z) { scale.Init(x, y, z); }
  void SetQuaternion(const CQuaternion& q) { quaternion = q; }
  void SetPivot(float x, float y, float z) { pivot.Init(x, y, z); }

  // Key slot k of the four channels into the pose, and back.
  void ReadKey(int k);
  void StoreKey(int k);
};

// Why a bone-tree reader refused its input: the reason and the offset
// within the reader's bytes where it was found.
struct BoneTreeRefusal {
  char reason[128] = {};
  size_t offset = 0;
};

class CTree {
 public:
  CNode* root = nullptr;
  CMatrix* matrices = nullptr;
  CMatrix* savedMatrices = nullptr;
  CVector position{0, 0, 0};
  CVector rotation{0, 0, 0};
  int32_t active = 0;
  int32_t mappingState = -1;
  int32_t lastKeyA = 0, lastKeyB = 0;
  float lastT = 0;
  int32_t lastKeyA2 = 0, lastKeyB2 = 0;
  float lastWeight = 0;
  float lastT2 = 0;
  uint8_t lastWasTwoAnim = 0;
  int32_t visited[TREE_MAX_IDS] = {};
  CVector keyCentres[TREE_KEYS] = {};
  uint8_t alterationOn = 0;
  int32_t idBound = -1;
  // Number of entries of `matrices` and `savedMatrices`.
  int32_t nbMatrices = 0;

  CTree() = default;
  CTree(const CTree&) = delete;
  CTree& operator=(const CTree&) = delete;
  // Deletes the nodes and both matrix arrays.
  ~CTree();

  // ---- bone tree and nodes ----
  void ResetFlags();
  // Raises count to the highest id reached + 1.
  void GetNbEntries(CNode* from, int* count);
  // The id bound N from the root (0 without a root).
  int NbEntries();
  void GetNodeById(CNode* from, CNode** out, int id);
  void GetNodeByName(CNode* from, CNode** out, const char* name);
  void Reset(CNode* from);
  // Deletes every node reached from the root; root becomes null.
  void Free();
  bool ValidQor();
  // One walk from the root: table[id] is the node of that id, null for a
  // hole; its size is the id bound N.
  void NodeTable(std::vector<CNode*>& table);
  // The same table, with lister[id] the id of the node whose child list the
  // walk reached that node from (-1 for the root and holes).
  void WalkListers(std::vector<CNode*>& table, std::vector<int>& lister);
  // New identity arrays of n entries for `matrices` and `savedMatrices`.
  void AllocMatrices(int n);
  // Grows both arrays to n entries, keeping the old ones; new are identity.
  void GrowMatrices(int n);

  // ---- bone matrices and tree transforms ----
  void CalcMatrix(const CMatrix& parentMatrix, CNode* node);
  void MatrixPalette();
  void Apply(const CMatrix& m, CNode* node);
  void Scale(CNode* node, float x, float y, float z);
  void Scale(float x, float y, float z) { Scale(root, x, y, z); }
  void Translate(CNode* node, float x, float y, float z);
  void Translate(float x, float y, float z) { Translate(root, x, y, z); }
  void ScaleY(CNode* node, float a, float b, float c, float d, float e, float f);
  void ScaleY(float a, float b, float c, float d, float e, float f) { ScaleY(root, a, b, c, d, e, f); }
  void GetScale_x(CNode* node, float* v);
  void GetScale_y(CNode* node, float* v);
  void GetScale_z(CNode* node, float* v);
  void GetMin_x(CNode* node, float* v);
  void GetMin_y(CNode* node, float* v);
  void GetMin_z(CNode* node, float* v);
  void GetMax_x(CNode* node, float* v);
  void GetMax_y(CNode* node, float* v);
  void GetMax_z(CNode* node, float* v);
  void AddLengthBonesAfterNode(CNode* node, float length);

  // ---- key frames and interpolation ----
  // Key slots outside 0 .. 1,023 and NaN parameters change nothing and
  // answer false.
  bool StoreKey(int k);
  bool ReadKey(int k);
  bool CleanKey(int k);
  void BackupKey();
  void RestoreKey();
  void ResetAlteration();
  bool InterpolateKeys(int a, int b, float t);
  bool InterpolateKeysTwoAnim(int a1, int b1, float t1, int a2, int b2, float t2, float w);
  void InterpolateKeys(CNode* node, int a, int b, float t);
  void InterpolateKeys(CNode* node, int a, float t);
  void InterpolateKeysTwoAnim(CNode* node, int a1, int b1, float t1, int a2, int b2, float t2, float w);

  // ---- file and memory formats ----
  // Bytes of the current layout for an id bound of n.
  static size_t StoredSize(int n) { return 49184 + 53896 * (size_t)n; }
  // The current layout; false (nothing written) when the tree fails ValidQor.
  bool Save(FILE* file);
  // The current layout into buffer of cap bytes; the byte count, or 0 when
  // the tree fails ValidQor or the buffer is too small.
  int Store(char* buffer, size_t cap);
  // Reads a tree of the given layout version (0, 1001 to 1007) into a tree
  // without nodes. False with the reason in `why` when the bytes are short
  // or break the layout's limits; the tree is then left empty. On success
  // `isActive` tells whether the stored `active` is 1.
  bool Load(qor::ByteReader& in, int version, BoneTreeRefusal* why, bool* isActive = nullptr);
  // The current layout from a buffer; node 0 becomes the root.
  bool Read(const char* buffer, size_t size, BoneTreeRefusal* why, bool* isActive = nullptr);
  // Renumbers ids densely in their order; newIds has at least N entries.
  // False (nothing changed) when no id was missing.
  bool Sanitize(int* newIds);

  // ---- pose conversions and repair ----
  void Fix2Eulers();
  void Fix2Quats();
  void Fix(CNode* node);
  void FixThePose();
  void Centers();

  // ---- ragdoll mapping (animation/mapping.h) ----
  void MapFromBodies(CNode* node, const struct RagdollBodies& bodies);
  void MapBonesFromBodies(CNode* node, const CMatrix& parent, const struct RagdollBodies& bodies);

  // ---- preset skeletons (into a tree without nodes) ----
  void Biped();
  void Quadriped();

 private:
  template <class F>
  void Walk(CNode* node, F&& f);
  template <class F>
  void ForEachNode(F&& f);
  template <class F>
  bool Find(CNode* node, CNode** out, F&& match);
  void BuildPreset(const struct PresetBone* bones, int n, bool named);
  bool LoadBody(qor::ByteReader& in, int version, bool readRoot0, BoneTreeRefusal* why, bool* isActive);
};

// The fault of stored child lists (children[i]: the ids node i lists), as
// a format with one %d for the node, or null: a child id outside the list,
// a node listed under two parents, a cycle. `lister` receives, per node,
// the node whose list names it (-1: none).
const char* BoneLinksFault(const std::vector<std::vector<int>>& children, int* bad, std::vector<int>* lister = nullptr);

// Euler angles (degrees) of R(euler) x Q(q).
void CNVEulers(const CVector& euler, const CQuaternion& q, CVector* out);
// Euler angles (degrees) of inverse(b) x a.
void CNVEulers2(const CMatrix& a, const CMatrix& b, CVector* out);
// Positive fractional part of the alteration term: 1 for 0, 0.75 for -0.25.
float mod1(float x);
// Hamilton product, scalar first.
CQuaternion QuatMul(const CQuaternion& a, const CQuaternion& b);
