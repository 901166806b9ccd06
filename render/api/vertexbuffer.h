#pragma once
// The engine's unit of drawable geometry: CPU arrays chosen by a component
// mask, int32 indices, optional morph streams and skinning, and the GPU
// buffers the back end makes from them. The back end reads the buffer through
// the plain record `mtl`, which `Sync` points at the arrays before every
// bridge call.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/list.h"
#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "platform/gl/mtl_records.h"

namespace qor {
class JobGroup;
}

class C3DAPIBASE;
class CObject3D;
class CVertexProgram;

// One index range of a buffer drawn with its own textures and lightmaps:
// the material group that DrawVertexBuffer walks. Index and vertex ends are
// exclusive; render_bits is the blending layer (0 opaque, 1 alpha, 2 add).
struct CIndicesSE {
  int32_t start_index = 0, end_index = 0;
  int32_t start_vertex = 0, end_vertex = 0;
  int32_t reserved[2] = {-1, -1};
  int32_t nt = 0, nt2 = 0;    // texture, second texture
  int32_t nl = -1, nlv = -1;  // lightmap page, second lightmap page
  int32_t render_bits = 0;
  int32_t part = 0;
  int32_t tag = -1;
  int32_t strip = 0;          // 1: the range is a triangle strip
};

// A named effect element the buffer keeps for itself (see getName).
struct ShaderElement {
  int32_t kind = 0;
  char name[84] = {};
  CMatrix matrix;
  CMatrix matrices[256];
  int32_t count = 0;
  ShaderElement();
};

// Component mask bits.
enum : uint32_t {
  VB_POSITION = 0x1,
  VB_COLOR = 0x2,
  VB_TEX0 = 0x4,
  VB_NORMAL = 0x8,
  VB_TEX1 = 0x40,
  VB_VERTEX_MAPPING = 0x80,
  VB_CALC = 0x100,
  VB_TEX1_FORMAT6 = 0x200,
  VB_TEX2 = 0x400,
  VB_ENVMAP = 0x800,
  VB_EDGES = 0x1000,
  VB_EFFECT = 0x4000,
  VB_SKINNING = 0x8000,
  VB_TEX3 = 0x40000,
  VB_MORPH = 0x80000,
  VB_NO_CAPS = 0x100000,
  VB_MORPH_KEYS = 0x1000000,
  VB_FORMAT10 = 0x2000000,
  VB_COLOR_FROM_CALC2 = 0x8000000,
  VB_FORMAT8 = 0x10000000,
};

constexpr int VB_ASSOCIATIONS = 18;
constexpr int VB_PARAMETER_CACHE = 256;

// Vertex format code of a component mask.
int VertexFormatOf(uint32_t mask);

class CVertexBuffer {
 public:
  uint32_t Type = 0;
  int32_t nVerticesMax = 0;
  int32_t nIndicesMax = 0;
  CVertexBuffer* Companion = nullptr;
  CVertexBuffer* Companion2 = nullptr;
  CVertexBuffer* ProgramOwner = nullptr;
  uint8_t HasGroups = 0;
  // What GroupLayers answers, counted again after NoteGroupsChanged or when
  // the number of groups differs from the one counted.
  mutable uint8_t GroupLayerBits = 0;
  mutable int32_t GroupLayersCounted = -1;
  int32_t nVertices = 0, nIndices = 0;
  int32_t Format = 0;
  CList<CIndicesSE*> Groups;
  CObject3D* Source = nullptr;
  int32_t* VertexSource = nullptr;
  int32_t* NormalSource = nullptr;
  CVertexProgram* Program = nullptr;
  C3DAPIBASE* Api = nullptr;
  char* AssociationNames[VB_ASSOCIATIONS] = {};
  int32_t LockTarget = -1;
  int32_t SharesProgram = 0;
  int32_t ProgramHasUsers = 0;
  int32_t EdgeTriangles = 0, EdgeVertices = 0;
  uint8_t ParametersChanged = 0;
  uint8_t Initialised = 0;
  uint8_t UsesValueCoef = 0;
  // Set when a script names this holder as a shader context: 1, 2 (one
  // shadow map), 3 (light and ambient) for an object's pass contexts, 77 for
  // a material's depth and edges contexts; -1 never named.
  int32_t ContextKind = -1;
  CMatrix ViewProjCopy = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  CList<ShaderElement*> NamedElements;
  int32_t FSRLevel0 = 0, FSRLevel1 = 0;
  std::atomic<int32_t> SortState{0};
  // The job group of the sort under way, when a pool job sorts the buffer;
  // set and read by the thread that begins the sort and releases the buffer.
  qor::JobGroup* SortJobs = nullptr;
  int32_t* MorphSlots = nullptr;
  float** MorphPositions = nullptr;
  float** MorphNormals = nullptr;
  uint8_t TexturesChanged = 1;
  int32_t nStreams = 0;
  uint32_t* Indices = nullptr;
  float* Positions = nullptr;
  float* Colors = nullptr;
  float* Normals = nullptr;
  float* TexCoo[4] = {};
  float* Weights = nullptr;
  float* Skin = nullptr;
  uint8_t* Bones = nullptr;
  int32_t* OwnedInts = nullptr;
  // The effect's first-letter cache of parameter records, indexed by the
  // name's first byte. Made when an attached effect first fills it and
  // dropped with the effect: a buffer without one (most buffers, and every
  // buffer before its effect) answers as an empty cache, and its 2 KB are
  // neither allocated nor written.
  std::unique_ptr<ShaderParameter*[]> ParameterCache;
  ShaderParameter* CachedParameter(unsigned char letter) const {
    return ParameterCache ? ParameterCache[letter] : nullptr;
  }
  ShaderParameter* MatrixArrayParameter = nullptr;
  // The records of the eight lights' "LIGHTn" and "COULn" (LIGHT1, COUL1,
  // LIGHT2 ...), looked up once for the program they belong to: the lit
  // draws set all sixteen at every draw, and eight names sharing each
  // initial miss the first-letter cache. Made at the first such set and
  // dropped with the effect.
  std::unique_ptr<ShaderParameter*[]> LightRecords;
  const CVertexProgram* LightRecordsProgram = nullptr;
  ShaderParameter* AssociationParameters[VB_ASSOCIATIONS] = {};
  // What the back end reads: slots, staging block and effect live here.
  MTLVertexBuffer mtl;
  // ----- read by DrawVertexBuffer
  uint8_t MultiLayer = 0;                  // groups of layer 0 drawn with the blended layers
  int32_t LightNumbers[3] = {-1, -1, -1};  // the lights of the bump effects
  int32_t ShadowLight = 0;
  float ShadowExtrusion = 0.0f;
  CVector ReferencePoint{0, 0, 0};
  CVector LightDirection{0, 0, 0};         // written back by the environment-map path
  float MorphFactor = 0.0f;
  int32_t MorphKeys[2] = {0, 1};           // the two morph streams MorphFactor blends
  CVertexBuffer* LodReplacement = nullptr; // drawn instead while the API's LOD is on
  // Counts the vertex uploads (and remakes): what is worked out from the
  // vertices the back end holds keeps while the count stays.
  uint32_t VertexUploads = 0;
  // The shadow-volume view test's bound of these vertices: their box and
  // largest extrusion flag, as of upload VolumeBoundUpload (-1 never) and
  // vertex count VolumeBoundCount; VolumeBoundOk 0 when they give none.
  mutable int64_t VolumeBoundUpload = -1;
  mutable int32_t VolumeBoundCount = -1;
  mutable uint8_t VolumeBoundOk = 0;
  mutable float VolumeBound[7] = {};

  // Every field has its initialiser, so a buffer defined at namespace
  // scope is built by the compiler: no code runs and its pages stay
  // untouched until it is first used.
  constexpr CVertexBuffer() {}
  ~CVertexBuffer();
  CVertexBuffer(const CVertexBuffer&) = delete;
  CVertexBuffer& operator=(const CVertexBuffer&) = delete;

  void Init(int vertices, int indices) { Init(vertices, indices, 0); }
  void Init(int vertices, int indices, int streams);
  // Init without the first upload, for the builders that fill every array
  // and then unlock: their unlock is the buffer's one upload.
  void InitForFill(int vertices, int indices, int streams);
  // Points the back end's record at the arrays and counts.
  MTLVertexBuffer* Sync();
  // Sends the vertices to the back end (see vertexbuffer.cpp).
  void UploadVertices();

  void LockVertices() { LockTarget = -1; }
  void LockStream(int k) { LockTarget = k; }
  void UnlockVertices();
  void UnlockStream();
  void UnlockIndices();

  void SetVertex(int i, float x, float y, float z);
  void SetVertex(int i, const CVector& v) { SetVertex(i, v.x, v.y, v.z); }
  void SetNormal(int i, float x, float y, float z);
  void SetNormal(int i, const CVector& v) { SetNormal(i, v.x, v.y, v.z); }
  void SetColor(int i, float r, float g, float b, float a);
  void SetColor(int i, float r, float g, float b) { SetColor(i, r, g, b, 1.0f); }
  void SetColor(int i, const CRGBA& c) { SetColor(i, c.r, c.g, c.b, 1.0f); }
  void SetColor(int i, unsigned int c);
  void SetTexCoo(int i, float u, float v);
  void SetTexCoo(int i, const CVector2& m) { SetTexCoo(i, m.x, m.y); }
  void SetTexCoo2(int i, float u, float v) { SetTexSet(1, i, u, v); }
  void SetTexCoo2(int i, const CVector2& m) { SetTexSet(1, i, m.x, m.y); }
  void SetTexCoo3(int i, float u, float v) { SetTexSet(2, i, u, v); }
  void SetTexCoo3(int i, const CVector2& m) { SetTexSet(2, i, m.x, m.y); }
  void SetTexCoo4(int i, float u, float v) { SetTexSet(3, i, u, v); }
  void SetTexCoo4(int i, const CVector2& m) { SetTexSet(3, i, m.x, m.y); }
  void SetIndices(int t, int a, int b, int c);
  void SetIndice(int k, int v) { Indices[k] = uint32_t(v); }
  void SetWeights(int i, int j, float w);
  void SetMatrixIndex(int i, int j, int m);
  void InitWeights(int i, int j);
  void InitMatrixIndex(int i, int j);

  void Purge();
  void Release();

  // The blending layers the groups hold: bit 0 a group of layer 0, bit 1 a
  // group of a higher layer. Code that edits a group in place (its layer)
  // calls NoteGroupsChanged; adding or removing groups is seen by itself.
  int GroupLayers() const;
  void NoteGroupsChanged() { GroupLayersCounted = -1; }

  // Building from meshes.
  void CreateFrom2(CObject3D* mesh, int mask);
  void CreateFrom(CObject3D* mesh, int tag, int mask);
  void FillMorphStream(int target, CObject3D* mesh, int key);
  void FillMorphStreamEDGESDG(int target, CObject3D* mesh);
  void FillMorphStreamEDGESDGCalc(int target, CObject3D* mesh);
  void PhongVertexBuffer(CObject3D* mesh);
  void ApplyPhong(const CMatrix& m, CObject3D* mesh);
  void ApplyPhong(const CMatrix& m, CObject3D* mesh, float k);
  void ApplyWhitePhong(const CMatrix& m, CObject3D* mesh, float w);
  void ApplySimplePhong(const CMatrix& m, CObject3D* mesh);
  void ApplyMorph(CObject3D* a, CObject3D* b, float t);

  // ---- edge buffers for shadow volumes (render/api/edges.cpp)
  // Every edge becomes a quad of zero area whose pairs carry the normals of
  // the two faces meeting there; caps (each face with its own vertices)
  // close the volume. The one-argument forms use the mask 0x100D. A mesh
  // without vertices or faces leaves the buffer untouched.
  void CreateDegeneratedEdges(CObject3D* mesh) { CreateDegeneratedEdges(mesh, 0x100D); }
  void CreateDegeneratedEdges(CObject3D* mesh, int mask);
  void CreateDegeneratedEdgesDynamic(CObject3D* mesh) { CreateDegeneratedEdgesDynamic(mesh, 0x100D); }
  void CreateDegeneratedEdgesDynamic(CObject3D* mesh, int mask);
  void CreateDegeneratedEdgesDynamicFacing(CObject3D* mesh) { CreateDegeneratedEdgesDynamicFacing(mesh, 0x100D); }
  void CreateDegeneratedEdgesDynamicFacing(CObject3D* mesh, int mask);
  void CreateDegeneratedEdgesDynamicMerged(CObject3D* mesh) { CreateDegeneratedEdgesDynamicMerged(mesh, 0x100D); }
  void CreateDegeneratedEdgesDynamicMerged(CObject3D* mesh, int mask);

  // ---- effect attachment, sharing and named parameters
  // (render/api/effect_attach.cpp, render/api/effect_params.cpp)
  // Null on success; a malloc'ed message naming the faulty line (the caller
  // frees it) when the text does not translate; the constant "ERROR SHADER"
  // when the GPU effect cannot be made.
  const char* SetVertexProgram(const char* text) { return SetVertexProgram(text, -1); }
  const char* SetVertexProgram(const char* text, int mode);
  // Uses the other buffer's program without consulting the registry.
  void CloneVertexProgram(CVertexBuffer* other);
  // Release's part for the effect: hands a shared program on, frees an owned one.
  void ReleaseEffect();
  // Value binders: find or create the named record and store the value.
  void setMatrix(const char* name, const CMatrix& m);
  void setMatrixArrayElement(const char* name, int i, const CMatrix& m);
  void setVector4(const char* name, const CVector4& v);
  void setVector4ArrayElement(const char* name, int i, const CVector4& v);
  void setVectorArrayElement(const char* name, int i, const CVector& v);
  void setRGB(const char* name, const CRGBA& c);
  void setRGB(const char* name, float r, float g, float b);
  void setRGBA(const char* name, float r, float g, float b, float a);
  void setPoint(const char* name, const CVector& p);
  void setFloat(const char* name, float f);
  void setMatrixWorld(const char* name);
  void setMatrixViewProj(const char* name);
  void setMatrixViewProjTex(const char* name);
  void setMatrixWorldViewProj(const char* name);
  // Texture binders: t >= 0 a slot of the owner API's container, t < 0 a raw id.
  void setTexture(const char* name, int t);
  void setTextureVS(const char* name, int t);
  void setLightmap(const char* name, int t);
  void setTextureAssociation(const char* name, int k);
  void resetAssignation();
  // Identity matrices and zero vectors for every declared parameter without a fixed value.
  void ResetVariablesVertexProgram();
  ShaderElement* getName(const char* name);
  // Effect holders: a unit cube as their geometry, so that they draw.
  void BasicEffect();

  // A sorter marks the buffer it sorts (SortState -1) and hands it back
  // with a result >= 0; the hand-back wakes every waiter. A sort run as a
  // job of a group names the group, and Release waits for the group's jobs.
  // Waits block on one condition shared by all buffers: a limit < 0 waits
  // until the sorter is done, else at most that many ms. True when no sort
  // runs.
  void BeginSort(qor::JobGroup* jobs = nullptr);
  void EndSort(int32_t result = 0);
  bool WaitSort(int limit_ms) const;

 private:
  void SetTexSet(int set, int i, float u, float v) { TexCoo[set][2 * i] = u; TexCoo[set][2 * i + 1] = v; }
  void FreeArrays();
  void FreeStreams();
  void ReadVertex(const CObject3D* mesh, int mi, int bi, int mask, bool model_only);
  void PhongPass(const CMatrix& m, CObject3D* mesh, float k, float w);
  void FillEdges(int target, CObject3D* mesh, bool calc);
  // Bone indices and weights of buffer vertex bi from mesh vertex mi.
  void CopySkin(const CObject3D* mesh, int mi, int bi);
  void UploadTarget(int target);
};

void DELETEVERTEXBUFFER(CVertexBuffer* vb);

class EdgeList;
// True when, with vertex numbers replaced by their welded representatives,
// some face runs from a to b and some face from b to a, and the first such
// faces are not coplanar (normals' dot product at most 0.999).
bool CDED_Valid(CObject3D* mesh, int a, int b, const int* weld);
// The first listed edge whose welded end points are those of a and b in
// either order; -1 when a equals b, the list is empty or none matches.
int CDED_WitchEdge(EdgeList* list, const int* weld, int a, int b);

// False once the GPU back end is gone (at process exit): GPU resources are
// then released with it and only CPU memory is freed.
bool RenderBackEndAlive();

// Registry of live buffers.
// Scenes load on several threads at once, and each makes its effect
// holders: the list is changed under its lock.
struct VBContainer {
  CList<CVertexBuffer*> List;
  std::mutex Lock;
  void New(CVertexBuffer* vb);
  void Del(CVertexBuffer* vb);
  void Free();
};

extern VBContainer VertexBufferContainer;

// ---- effect-context callbacks and parameter queries (render/api/effect_params.cpp)
// 1 when the buffer's program declares the name (parameter or pixel-stage vector).
int VertexProgramDefinedVar(CVertexBuffer* vb, const char* name);

constexpr int EFFECT_CONTEXT_NAMES = 128;

// Callbacks through which drawing code adds parameters per material group.
class CContextEffectParameters {
 public:
  typedef void (*NameCallback)(CVertexBuffer* vb, char* name, int value);
  typedef bool (*ContextCallback)(CVertexBuffer* vb, int a, int b, int c);
  int64_t header = -1;
  NameCallback texture = nullptr, texture2 = nullptr;
  NameCallback vector = nullptr, vector2 = nullptr;
  ContextCallback context = nullptr;
  char* names[EFFECT_CONTEXT_NAMES] = {};
  int32_t nnames = 0;

  void reset();
  void setContextFunction(ContextCallback f) { context = f; }
  void setTextureFunction(NameCallback f) { texture = f; }
  void setTextureFunction2(NameCallback f) { texture2 = f; }
  void setVectorFunction(NameCallback f) { vector = f; }
  void setVectorFunction2(NameCallback f) { vector2 = f; }
  // The name's index; -1 when the table is full (the name is not kept).
  int registerName(char* name);
  // Calls the name callbacks for every registered name, then answers the
  // context callback (true when there is none).
  bool update(CVertexBuffer* vb, int a, int b, int c);
};
extern std::atomic<int> api3d_number_vertexbuffers;
extern C3DAPIBASE* TheClass3DAPI;
