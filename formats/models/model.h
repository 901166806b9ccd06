#pragma once
// The model container: an imported 3D model as a keyed collection of
// meshes (each with an optional triangle mesh, a local transform, a pivot,
// a parent link, key frames, morph frames and bone influences), a list of
// materials and a list of textures. The model files fill it (modelfile.cpp,
// modelold.cpp) and the frame computation places every mesh.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "foundation/quaternion.h"
#include "mesh/object3d.h"

class C3DAPIBASE;
class CVertexBuffer;

struct BASIC3D_Key {
  std::unique_ptr<CQuaternion> rotation;  // null when the frame has no rotation key
  std::unique_ptr<CVector> position;      // null when the frame has no position key
};

// The 52 bytes of a material record as the chunked file stores it.
struct BASIC3D_Material {
  uint32_t id = 0;
  int texture = -1;
  int texture2 = -1;
  uint32_t reserved = 0;
  float ambient[3] = {0, 0, 0};
  float diffuse[3] = {0, 0, 0};
  float specular[3] = {0, 0, 0};
};
static_assert(sizeof(BASIC3D_Material) == 52);

struct BASIC3D_Texture {
  uint32_t id = 0;
  std::string name;  // image file name as stored (may carry a folder)
  int renderId = 0;
  uint8_t alpha = 0;
  uint32_t params[2] = {8, 8};
  float uv[4] = {0, 0, 1, 1};
  CMatrix transform;  // identity unless the file gives one
  BASIC3D_Texture() { transform.Id(); }
};

constexpr int BASIC3D_MAX_INFLUENCES = 32;

// The bone influences of one vertex of a skinned mesh; an array of one per
// vertex hangs on the object's Influences while the mesh is skinned.
struct BASIC3D_Influence {
  uint16_t count = 0;
  CVector offsets[BASIC3D_MAX_INFLUENCES];
  float weights[BASIC3D_MAX_INFLUENCES];
  uint16_t bones[BASIC3D_MAX_INFLUENCES];
  uint16_t bones2[BASIC3D_MAX_INFLUENCES];
};

constexpr int BASIC3D_NAME_MAX = 64;  // name arrays of limbs and clusters, NUL included

// A limb of an imported skeleton and a mesh's cluster of it: named records
// reached through the lookups. No reader fills them; the limb's key lists
// come in 9 groups of 32 and are emptied with it.
struct BASIC3D_Limb {
  char name[BASIC3D_NAME_MAX] = {};
  long long id = 0;
  std::vector<float> keys[9][32];
};

struct BASIC3D_Cluster {
  char name[BASIC3D_NAME_MAX] = {};
  long long id = 0;
};

// Mesh flag values.
enum : uint32_t {
  BASIC3D_PIVOT_KEYS = 2,   // key transform applied in the pivot frame
  BASIC3D_SKINNED = 4,      // vertices carry bone influences
  BASIC3D_NO_GEOMETRY = 8,  // the mesh's chunk carries no geometry
};

struct BASIC3D_Mesh;
// Releases and deletes a mesh's vertex buffers; set by the render side that
// makes them (render/models). Null where no buffer can exist.
extern void (*ModelFreeMeshBuffers)(BASIC3D_Mesh& mesh);

struct BASIC3D_Mesh {
  std::string name;  // empty on records made by a lookup
  bool hasName = false;
  uint32_t flags = 0;
  int parent = -1;
  CObject3D* object = nullptr;  // owned
  CVertexBuffer* vertexBuffer = nullptr;   // owned, made by CalculateVertexBuffers
  CVertexBuffer* vertexBuffer2 = nullptr;  // owned, released with the model
  // Key records in insertion order; written only through Key and ClearKeys,
  // which keep the frame index beside them.
  std::vector<std::pair<int, BASIC3D_Key>> keys;
  std::unordered_map<int, uint32_t> keyIndex;  // frame -> position in keys
  CMatrix keyMatrix, keyRotation, world, worldRotation;
  CMatrix pivotTranslation, pivotRotationMatrix, local, localRotation;
  CMatrix chain, animChain, animRotationChain, rootKey;
  CVector position{0, 0, 0};
  CQuaternion rotation;
  CVector scale{1, 1, 1};
  CVector pivot{0, 0, 0};
  CQuaternion pivotRotation;
  CVector pivotScale{1, 1, 1};
  uint32_t info[2] = {0, 0};
  uint32_t visited = 0;
  uint32_t morphNameLength = 0;
  uint32_t morphFrames = 0;
  uint8_t hasTexture2 = 0;
  std::vector<BASIC3D_Limb*> limbs;  // not owned
  std::vector<BASIC3D_Cluster> clusters;
  int id = 0;

  BASIC3D_Mesh();
  ~BASIC3D_Mesh();
  BASIC3D_Mesh(const BASIC3D_Mesh&) = delete;
  BASIC3D_Mesh& operator=(const BASIC3D_Mesh&) = delete;

  // The key record of a frame, appended when missing.
  BASIC3D_Key& Key(int frame);
  BASIC3D_Key* FindKey(int frame);
  void ClearKeys();
  // Fills the frames between keys by interpolation: rotations (normalised)
  // first, then positions. At most 2,048 key frames of each kind take part,
  // and a gap that would take the mesh past kMaxKeyRecords records is left
  // unfilled: key frame numbers come from the file and may lie far apart.
  static constexpr size_t kMaxKeyFrames = 2048;
  static constexpr size_t kMaxKeyRecords = 1u << 16;
  void SetKeys();
  // The influence array of a skinned object (null when there is none).
  BASIC3D_Influence* Influences() const;
  // Releases the object, its influences and morph frames.
  void FreeObject();
  // Releases and deletes both vertex buffers (through ModelFreeMeshBuffers).
  void FreeBuffers();
  BASIC3D_Limb* GetLimb(const char* name) const;
  BASIC3D_Limb* GetLimbById(long long id) const;
  BASIC3D_Cluster* GetCluster(const char* name);
  BASIC3D_Cluster* GetClusterById(long long id);
};

class BASIC3D {
 public:
  uint8_t smoothing = 0;  // 0: normals by smoothing groups, else the second method
  C3DAPIBASE* api = nullptr;  // textures, materials and vertex buffers; set by the owner
  std::vector<BASIC3D_Material> materials;
  std::vector<BASIC3D_Texture> textures;
  std::vector<std::unique_ptr<BASIC3D_Mesh>> meshes;  // in creation order
  std::vector<std::unique_ptr<BASIC3D_Limb>> limbs;
  uint32_t info[3] = {0, 0, 0};
  int whiteTexture = 0;  // render texture of the plain white image DoStuffs made, 0 when none
  // 0: load texture images; 1: bind materials to faces; 2: give materials their colours.
  uint8_t flags[3] = {1, 1, 1};
  std::string groupName;  // texture group of the model's textures
  std::string error;  // why the last load refused its file; empty after a good one

  BASIC3D() = default;
  ~BASIC3D() { Free(); }
  BASIC3D(const BASIC3D&) = delete;
  BASIC3D& operator=(const BASIC3D&) = delete;

  // The mesh with an id, appended as a new record when there is none.
  BASIC3D_Mesh& Mesh(int id);
  BASIC3D_Mesh* FindMesh(int id) const;
  // First mesh with that name (meshes without a name never match).
  BASIC3D_Mesh* GetMesh(const char* name) const;
  // The last material / texture with that id.
  BASIC3D_Material* GetMaterial(uint32_t id);
  BASIC3D_Texture* GetTexture(uint32_t id);
  BASIC3D_Limb* GetLimb(const char* name) const;
  BASIC3D_Limb* GetLimbById(long long id) const;
  // First mesh referring to a limb of that name.
  BASIC3D_Mesh* GetMeshFromLimb(const char* name) const;

  // Places every mesh for key frame `frame` blended toward the next key by
  // t; frame < 1 gives the rest pose.
  void ComputeFrame(int frame, float t);
  void SetKeyframer();

  // ---- render API (api must be set) ----
  // Rest pose, then a multi-group buffer for every mesh with an object that
  // has none yet (flags | 0x2000: the buffer keeps its vertex sources; 0x800
  // more when a face uses a second texture).
  void CalculateVertexBuffers(unsigned flags);
  // Skinned meshes' buffers take the computed positions of their vertices.
  void UpdateVertexBuffers();
  void FreeVertexBuffers();
  // Creates the model's textures in the texture group "BASIC3D_GROUP_<group>"
  // / `name` (images read from folder + the file part of each texture name),
  // gives materials their colours and binds them to faces, as `flags` say.
  void DoStuffs(int group, const char* folder);
  void DoStuffs(const char* name, const char* folder);
  // Deletes the textures of the model's group.
  void UndoStuffs();
  void SetFlag(int index, int value);
  void ToggleSmoothing() { smoothing = smoothing ? 0 : 1; }
  void ToggleSmoothing(bool on) { smoothing = on ? 1 : 0; }
  void Free();

  // ---- files ----
  // Recognises a model file by its first bytes and reads it: the chunked
  // file, a 3DS file, an OBJ file (by its ".obj" ending), the version 1.0
  // file, the "B!" file or a raw file. False, with
  // the reason in `error` and the model as it was, when the file is refused.
  bool Load(const char* path);
  // Reads a chunked file, adding to what the model holds.
  bool LoadBASIC3D(const char* path);
  bool LoadBASIC3D(const uint8_t* data, size_t size);
  // Reads one of the older single-mesh files into mesh 0.
  bool LoadOld(const uint8_t* data, size_t size);
  // Interchange files, one mesh record per group (OBJ) or triangle-mesh
  // object (3DS), numbered from 1 and named as the file names them.
  bool LoadOBJ(const uint8_t* data, size_t size);
  bool Load3DS(const uint8_t* data, size_t size);
  // Writes the chunked file; flags 1: fast compression, 2: no morph frames,
  // 4: no meshes, textures or materials. False when it can't be written.
  bool Save(const char* path, int flags = 0);
  bool SaveBytes(std::vector<uint8_t>& out, int flags = 0);
  // The 3DS chunk file; refused (false, with the reason) for a mesh of more
  // than 65,535 vertices or faces, which its 16-bit counts can't hold.
  bool Save3DS(const char* path);
  // The ASCII tri-mesh listing that ASC_Load reads.
  bool SaveASC(const char* path);
  // The DirectX text file; the model is left as it was.
  bool SaveX(const char* path);

  // Moves everything `from` read into this model (the last step of a load
  // that succeeded).
  void Merge(BASIC3D& from);
  bool refuse(const char* why, size_t offset);
};

// n right-aligned to four characters (longer numbers in full).
std::string spaces_number(int n);
// Reads an ASCII tri-mesh listing into the model, one mesh per named object,
// or a listing without named objects as a point cloud of one point per
// line. False, with the reason in the model's `error` and the model as it
// was, when the listing is refused.
bool ASC_Load(const char* path, BASIC3D* model);
// Mesh id of the model gets a copy of source placed by m (normals by m
// without its translation), a root transform and the name.
BASIC3D_Mesh* ADD2BASIC3D(BASIC3D* model, int id, const char* name, CObject3D* source, const CMatrix& m);
// The same with the faces of source whose tag is `tag`.
BASIC3D_Mesh* ADD2BASIC3DTAG(BASIC3D* model, int id, const char* name, CObject3D* source, const CMatrix& m, int tag);
// Mesh id gets an empty object carrying the text.
BASIC3D_Mesh* ADD2BASICVOID(BASIC3D* model, int id, const char* name, const char* text);
// Appends a material and its texture (the image file) numbered id.
void ADD2BASIC3DMATERIAL(BASIC3D* model, int id, const char* file);

// True when the file opens and is not a chunked version 1.1 file.
bool testobj3Dold(const char* path);
// One little-endian value of 1, 2 or 4 bytes (any other size) into dst.
void fread__mac_pc(void* dst, int size, int count, FILE* file);
uint32_t __c4(const unsigned char* p);
uint16_t __c2(const unsigned char* p);
