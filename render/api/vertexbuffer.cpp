#include "render/api/vertexbuffer.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/firstuse.h"
#include "foundation/jobs.h"
#include "platform/gl/mtl_bridge.h"
#include "render/shader/vertexprogram.h"

VBContainer VertexBufferContainer;
std::atomic<int> api3d_number_vertexbuffers{0};
C3DAPIBASE* TheClass3DAPI = nullptr;

bool RenderBackEndAlive() { return MTLHasRenderer(); }

int VertexFormatOf(uint32_t mask) {
  int code = 0;
  if (mask & (VB_COLOR | VB_TEX0)) {
    if ((mask & VB_TEX0) && !(mask & VB_COLOR)) code = 1;
    else if (mask & VB_TEX0) code = 3;
    else code = 2;
  }
  if (mask & (VB_NORMAL | VB_TEX1 | VB_TEX1_FORMAT6)) {
    if (mask & VB_TEX1_FORMAT6) code = 6;
    else if (mask & VB_NORMAL) code = 5;
    else code = 4;
  }
  if (mask & VB_TEX2) code = ((mask & VB_NORMAL) && (mask & VB_TEX3)) ? 9 : 7;
  if (mask & VB_FORMAT8) code = 8;
  if (mask & VB_FORMAT10) code = 10;
  return code;
}

template <class T>
static T* alloc_array(int n) {
  return static_cast<T*>(calloc(size_t(n > 0 ? n : 1), sizeof(T)));
}

template <class T>
static void free_array(T*& p) {
  free(p);
  p = nullptr;
}

CVertexBuffer::~CVertexBuffer() = default;

void CVertexBuffer::Init(int vertices, int indices, int streams) {
  InitForFill(vertices, indices, streams);
  UploadVertices();
  LockTarget = -1;
}

void CVertexBuffer::InitForFill(int vertices, int indices, int streams) {
  if (!Api) Api = TheClass3DAPI;
  VertexUploads++;
  Initialised = 1;
  SortState = 0;
  api3d_number_vertexbuffers++;
  ParametersChanged = 0;
  VertexBufferContainer.New(this);

  nVerticesMax = nVertices = vertices;
  nIndicesMax = nIndices = indices;
  nStreams = streams;
  Indices = indices > 0 ? alloc_array<uint32_t>(indices) : nullptr;
  mtl.slot_vertex = mtl.slot_index = -1;

  Format = VertexFormatOf(Type);
  const uint32_t t = Type;
  if (t & VB_POSITION) Positions = alloc_array<float>(3 * vertices);
  if (t & (VB_COLOR | VB_ENVMAP)) Colors = alloc_array<float>(4 * vertices);
  if (t & VB_TEX0) TexCoo[0] = alloc_array<float>(2 * vertices);
  if (t & VB_NORMAL) Normals = alloc_array<float>(3 * vertices);
  if (t & (VB_TEX1 | VB_TEX1_FORMAT6 | VB_ENVMAP)) TexCoo[1] = alloc_array<float>(2 * vertices);
  if (t & VB_TEX2) TexCoo[2] = alloc_array<float>(2 * vertices);
  if (t & VB_TEX3) TexCoo[3] = alloc_array<float>(2 * vertices);
  if (t & VB_FORMAT10) {
    if (!Positions) Positions = alloc_array<float>(3 * vertices);
    if (!Colors) Colors = alloc_array<float>(4 * vertices);
    for (float*& set : TexCoo)
      if (!set) set = alloc_array<float>(2 * vertices);
  }
  if (t & VB_SKINNING) {
    Bones = alloc_array<uint8_t>(4 * vertices);  // zeroed by calloc
    Weights = alloc_array<float>(4 * vertices);
    Skin = alloc_array<float>(4 * vertices);
  }
  if ((t & VB_MORPH) && streams > 0) {
    MorphPositions = alloc_array<float*>(streams);
    MorphNormals = alloc_array<float*>(streams);
    MorphSlots = alloc_array<int32_t>(streams);
    for (int k = 0; k < streams; k++) {
      MorphPositions[k] = alloc_array<float>(3 * vertices);
      MorphNormals[k] = alloc_array<float>(3 * vertices);
      MorphSlots[k] = -1;
    }
  }
  MTLCreateBuffer(Sync());
  LockTarget = -1;
  if (t & VB_COLOR)
    for (int i = 0; i < 4 * vertices; i++) Colors[i] = 1.0f;
}

MTLVertexBuffer* CVertexBuffer::Sync() {
  mtl.format = Format;
  mtl.skinning = (Type & VB_SKINNING) != 0;
  mtl.vertex_capacity = nVerticesMax;
  mtl.index_capacity = nIndicesMax;
  mtl.vertex_count = nVertices;
  mtl.index_count = nIndices;
  mtl.indices = Indices;
  mtl.positions = Positions;
  mtl.colours = Colors;
  mtl.normals = Normals;
  for (int s = 0; s < 4; s++) mtl.texcoords[s] = TexCoo[s];
  mtl.skin = Skin;
  mtl.morph_count = (Type & VB_MORPH) ? nStreams : 0;
  mtl.morph_positions = MorphPositions;
  mtl.morph_normals = MorphNormals;
  mtl.morph_slots = MorphSlots;
  mtl.morph_selected[0] = MorphKeys[0];
  mtl.morph_selected[1] = MorphKeys[1];
  mtl.shares_program = SharesProgram != 0;
  mtl.dirty = ParametersChanged;
  return &mtl;
}

// The back end uploads a format-8 block as it stands; the buffers of that
// format that keep their vertices in the arrays (the splat clouds) write
// the block from them first.
void CVertexBuffer::UploadVertices() {
  VertexUploads++;
  MTLVertexBuffer* vb = Sync();
  if (Format == 8 && Positions) MTLPackRecordBlock(vb);
  MTLUpdateVertexBuffer(vb);
}

void CVertexBuffer::UnlockVertices() {
  UploadVertices();
  LockTarget = -1;
}

void CVertexBuffer::UnlockStream() {
  VertexUploads++;
  MTLUpdateStreamVertexBuffer(Sync(), LockTarget);
  LockTarget = -1;
}

void CVertexBuffer::UnlockIndices() { MTLUpdateIndexBuffer(Sync()); }

void CVertexBuffer::SetVertex(int i, float x, float y, float z) {
  float* p = LockTarget < 0 ? Positions : MorphPositions[LockTarget];
  p[3 * i] = x;
  p[3 * i + 1] = y;
  p[3 * i + 2] = z;
}

void CVertexBuffer::SetNormal(int i, float x, float y, float z) {
  float* p = LockTarget < 0 ? Normals : MorphNormals[LockTarget];
  p[3 * i] = x;
  p[3 * i + 1] = y;
  p[3 * i + 2] = z;
}

void CVertexBuffer::SetColor(int i, float r, float g, float b, float a) {
  float* c = &Colors[4 * i];
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
}

void CVertexBuffer::SetColor(int i, unsigned int c) {
  SetColor(i, float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
           float((c >> 16) & 0xFF) / 255.0f, 1.0f);
}

void CVertexBuffer::SetTexCoo(int i, float u, float v) {
  if (LockTarget == -1) SetTexSet(0, i, u, v);
}

void CVertexBuffer::SetIndices(int t, int a, int b, int c) {
  Indices[3 * t] = uint32_t(a);
  Indices[3 * t + 1] = uint32_t(b);
  Indices[3 * t + 2] = uint32_t(c);
}

void CVertexBuffer::SetWeights(int i, int j, float w) {
  Weights[4 * i + j] = w;
  Skin[4 * i + j] = float(Bones[4 * i + j]) * 2.0f + w;
}

void CVertexBuffer::SetMatrixIndex(int i, int j, int m) {
  Bones[4 * i + j] = uint8_t(m);
  Skin[4 * i + j] = float(m) * 2.0f + Weights[4 * i + j];
}

void CVertexBuffer::InitWeights(int i, int j) {
  Weights[4 * i + j] = 0.0f;
  Skin[4 * i + j] = 0.0f;
}

void CVertexBuffer::InitMatrixIndex(int i, int j) {
  Bones[4 * i + j] = 0;
  Skin[4 * i + j] = 0.0f;
}

void CVertexBuffer::FreeArrays() {
  free_array(Indices);
  free_array(Bones);
  free_array(Weights);
  free_array(Skin);
  free_array(Colors);
  for (float*& set : TexCoo) free_array(set);
  free_array(Positions);
  free_array(Normals);
}

void CVertexBuffer::Purge() { FreeArrays(); }

int CVertexBuffer::GroupLayers() const {
  if (GroupLayersCounted == Groups.count) return GroupLayerBits;
  uint8_t bits = 0;
  for (const CElement<CIndicesSE*>* e = Groups.first; e; e = e->next) {
    const int layer = e->data->render_bits;
    if (layer == 0) bits |= 1;
    else if (layer >= 1) bits |= 2;
  }
  GroupLayerBits = bits;
  GroupLayersCounted = Groups.count;
  return bits;
}

void CVertexBuffer::FreeStreams() {
  for (int k = 0; k < nStreams; k++) {
    if (MorphPositions) free_array(MorphPositions[k]);
    if (MorphNormals) free_array(MorphNormals[k]);
  }
  free_array(MorphPositions);
  free_array(MorphNormals);
  free_array(MorphSlots);
}

namespace {

// Sorts are rare and short: one lock and one condition serve every buffer.
// Made by the first sort, so a run without sorts neither builds the
// condition at start nor destroys it at exit.
struct SortSignal {
  std::mutex lock;
  std::condition_variable done;
};
qor::FirstUse<SortSignal> sort_signal;

}  // namespace

void CVertexBuffer::BeginSort(qor::JobGroup* jobs) {
  SortJobs = jobs;
  SortState.store(-1, std::memory_order_release);
}

void CVertexBuffer::EndSort(int32_t result) {
  SortSignal& signal = sort_signal.get();
  {
    std::lock_guard<std::mutex> lock(signal.lock);
    SortState.store(result < 0 ? 0 : result, std::memory_order_release);
  }
  signal.done.notify_all();
}

bool CVertexBuffer::WaitSort(int limit_ms) const {
  const auto done = [this] { return SortState.load(std::memory_order_acquire) >= 0; };
  if (done()) return true;
  SortSignal& signal = sort_signal.get();
  std::unique_lock<std::mutex> lock(signal.lock);
  if (limit_ms < 0) {
    signal.done.wait(lock, done);
    return true;
  }
  return signal.done.wait_for(lock, std::chrono::milliseconds(limit_ms), done);
}

void CVertexBuffer::Release() {
  VertexUploads++;
  // A sort under way may still read or write the buffer: it is freed only
  // once the sort's jobs have ended, or its sorter has handed it back.
  if (SortState.load(std::memory_order_acquire) < 0) {
    if (SortJobs) SortJobs->wait();
    else WaitSort(-1);
  }
  SortJobs = nullptr;
  SortState = 0;

  for (char*& name : AssociationNames) {
    if (name && name[0]) free(name);
    name = nullptr;
  }
  for (NamedElements.cursor = NamedElements.first; NamedElements.cursor;
       NamedElements.cursor = NamedElements.cursor->next)
    delete NamedElements.cursor->data;
  NamedElements.Free();

  ReleaseEffect();
  VertexBufferContainer.Del(this);

  // Buffers released at process exit may outlive the back end.
  const bool gpu = RenderBackEndAlive();
  if (Initialised && gpu) MTLFreeBuffer(Sync());
  Type = 0;
  mtl.slot_vertex = mtl.slot_index = -1;

  FreeArrays();
  FreeStreams();
  nStreams = 0;

  for (Groups.cursor = Groups.first; Groups.cursor; Groups.cursor = Groups.cursor->next)
    delete Groups.cursor->data;
  Groups.Free();
  HasGroups = 0;
  NoteGroupsChanged();
  free_array(VertexSource);
  free_array(NormalSource);

  // Companions (the caps of a facing edge buffer) belong to their buffer.
  for (CVertexBuffer** c : {&Companion, &Companion2}) {
    DELETEVERTEXBUFFER(*c);
    *c = nullptr;
  }
  free_array(OwnedInts);
  Initialised = 0;
  Sync();
}

void DELETEVERTEXBUFFER(CVertexBuffer* vb) {
  if (!vb) return;
  vb->Release();
  delete vb;
}

void VBContainer::New(CVertexBuffer* vb) {
  std::lock_guard<std::mutex> hold(Lock);
  List.Add(vb);
}

void VBContainer::Free() {
  std::lock_guard<std::mutex> hold(Lock);
  List.Free();
}

void VBContainer::Del(CVertexBuffer* vb) {
  std::lock_guard<std::mutex> hold(Lock);
  for (CElement<CVertexBuffer*>* e = List.first; e; e = e->next)
    if (e->data == vb) {
      List.DelEl(e);
      return;
    }
}
