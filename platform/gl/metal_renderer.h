#pragma once
// The GPU back end: one object that owns every GL resource of the engine and
// carries out the frame cycle, render targets, render states, draws, buffers,
// textures and effects. The 3D API reaches it only through the MTL* bridge
// functions (platform/gl/mtl_bridge.h). GL runs with the clip control of
// Metal (upper-left origin, depth 0..1), so memory row 0 is the top row of
// every target and nothing is flipped but the final present.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/gl/gl.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_glstate.h"
#include "platform/gl/mtl_bridge.h"
#include "platform/gl/mtl_inputs.h"
#include "platform/gl/mtl_records.h"

constexpr int MTL_SECONDARY_TARGETS = 24;
constexpr int MTL_BUFFER_SLOTS = 16384;
constexpr int MTL_TEXTURE_SLOTS = 16384;
constexpr int MTL_RELEASE_SLOTS = 16384;
constexpr int MTL_EFFECT_SLOTS = 1024;
constexpr int MTL_PIPELINE_KEYS = 1024;

enum MTLStencilOp { OpKeep, OpZero, OpReplace, OpIncrementClamp, OpDecrementClamp, OpInvert,
                    OpIncrementWrap, OpDecrementWrap };

struct MTLStencilDescriptor {
  int compare = CmpAlways;
  int stencil_fail = OpKeep, depth_fail = OpKeep, pass = OpKeep;
  uint32_t read_mask = 0xFF, write_mask = 0xFF;
  bool operator==(const MTLStencilDescriptor&) const = default;
};

struct MTLDepthStencilDescriptor {
  int depth_compare = CmpAlways;
  bool depth_write = false;
  MTLStencilDescriptor front, back;
  bool operator==(const MTLDepthStencilDescriptor&) const = default;
};

// The part of a pipeline descriptor that matters here: colour attachment 0's
// blending and write mask; the functions are those of the effect's pass.
struct MTLPipelineDescriptor {
  bool blending = false;
  int src = 1, dst = 0;  // Metal blend factors
  bool write_mask = true;
};

struct MTLPipelineState {
  GLuint program = 0;
  MTLPipelineDescriptor blend;
};

// A colour texture and a depth-stencil texture with their framebuffer.
struct MTLTarget {
  GLuint fbo = 0, colour = 0, depth = 0;
  int width = 0, height = 0;
  bool create(int w, int h);
  void release();
};

struct METALTexture {
  GLuint _texture = 0;
  uint64_t _target = 2;
  uint32_t _width = 0, _height = 0, _depth = 1, _format = 80;
  bool _mipmap = false;
  bool finalize(const uint8_t* pixels, int w, int h, bool mipmap);
  void modify(const uint8_t* pixels, int x, int y, int w, int h);
  void release();
};

// One entry of the vertex constant layout.
struct MTLConstant {
  const char* name;
  int offset;  // floats
  int count;   // elements
  int floats;  // per element
};

struct MTLEffect {
  GLuint programs[MTL_MAX_PASSES] = {};  // the functions of each pass, linked
  MTLProgram* vp = nullptr;
  int npass = 0;
  std::vector<MTLConstant> layout;
  std::vector<float> _vertexOffset, _fragmentOffset;
  MTLInputLayout input[MTL_MAX_PASSES];  // the vertex record each pass reads
  uint32_t sizeVertexParameters = 0, sizeFragmentParameters = 0;
  bool pxsh = false;
  // Pipeline states per pass and key, created on first use: the key space
  // is 1,024 per pass, so the table holds one entry per key.
  int16_t* pipelines[MTL_MAX_PASSES] = {};
  std::deque<MTLPipelineState> pipelineStates;  // stable addresses

  // Set: converted and linked at the first draw (link_waiting); a failure
  // then leaves the effect unusable (draws skip it).
  bool waits = false;
  bool link_failed = false;

  bool init(MTLProgram* program, bool link_on_first_draw, char* error, int error_size);
  // Converts and links a waiting effect; false (and the log in error) when
  // that fails. Nothing to do for an effect that does not wait.
  bool link_waiting(char* error, int error_size);
  void associate(MTLProgram* program);
  void setMatrix(ShaderParameter& p);
  void setMatrixList(ShaderParameter& p);
  void setVector(ShaderParameter& p);
  void setVectorList(ShaderParameter& p);
  const MTLPipelineState& pipeline(int pass, int key, const MTLPipelineDescriptor& d);
  void release();

 private:
  const MTLConstant* vertex_constant(ShaderParameter& p);
  bool build(const MTLProgram* program, char* error, int error_size);
};

// A persistently mapped buffer written front to back and bound by range:
// constants and vertex data that change between draws go through one each,
// so no upload makes a buffer object or waits on a draw that reads the
// buffer. A fence per quarter keeps the CPU from writing over what queued
// commands still read. Positions count bytes since creation (offset =
// position % size).
struct MTLStreamRing {
  static constexpr int kSegments = 4;
  GLuint buffer = 0;
  uint8_t* memory = nullptr;
  size_t size = 0;
  uint64_t head = 0;
  GLsync fences[kSegments] = {};

  bool create(size_t bytes);
  void release();
  size_t segment() const { return size / kSegments; }
  size_t offset(uint64_t position) const { return size_t(position % size); }
  // Copies n bytes (at most a segment) to an aligned place; its position.
  uint64_t write(const void* bytes, size_t n, size_t align);
  // Data written at `position` may still be drawn: the writes since have
  // not left the segment after its own.
  bool intact(uint64_t position) const { return head <= (position / segment() + 2) * segment(); }

 private:
  void enter(uint64_t from, uint64_t to);
};

// The view: the window's drawable, an FBO the size of the window.
struct AppMETALView {
  GLContext* context = nullptr;
  MTLTarget drawable;
  bool _layerSizeDidUpdate = true;
  void setFrameSize() { _layerSizeDidUpdate = true; }
  void retinaStuff();
  void fit() {
    if (_layerSizeDidUpdate) retinaStuff();
  }
};

class METALRenderer {
 public:
  // ----- state of the frame
  AppMETALView* _view = nullptr;
  bool STARTED = false;
  int _rendertarget = -1;
  int statelinetri = 0;
  float retina = 1.0f;

  // ----- depth and stencil
  int tmpcomparefn = CmpLess;
  int tmpcomparefnstencil = CmpAlways;
  int zbufferstate = -1;
  MTLDepthStencilDescriptor depthStateDesc;
  bool changedepth = true;
  bool changerender = true;
  int stencilshd = 0;

  // ----- blending, colour writes, rasteriser
  bool BlendEnable = false;
  int SrcBlend = 2, DstBlend = 1, oldSrcBlend = -1, oldDstBlend = -1;
  int SrcAlphaBlend = 2, DstAlphaBlend = 1;
  bool BlendChange = true;
  bool writeColor = true;
  int cull = 0;
  MTLPipelineDescriptor pipelineStateDescriptor;
  const MTLPipelineState* _pipelineState = nullptr;

  // ----- draws
  // Draw calls sent, and where the last clear left the stencil all zero:
  // the target and its framebuffer, at draw count stencil_zero_at. A stencil
  // clear with no draw since on the same target has nothing to clear.
  uint64_t draws_sent = 0, stencil_zero_at = 0;
  const MTLTarget* stencil_zero_target = nullptr;
  GLuint stencil_zero_fbo = 0;
  const MTLVertexBuffer* vbeffprev = nullptr;
  const MTLVertexBuffer* vbprev = nullptr;
  MTLEffect* fx = nullptr;
  int textures_id[MTL_TEXTURE_STAGES];
  int textures_id_vs[MTL_TEXTURE_STAGES];

  // ----- resources
  METALTexture textures[MTL_TEXTURE_SLOTS];
  MTLEffect* effectsstack[MTL_EFFECT_SLOTS] = {};
  uint8_t tab_effectsstack[MTL_EFFECT_SLOTS] = {};
  GLuint MTL_Buffers[MTL_BUFFER_SLOTS] = {};
  uint8_t MTL_tabBuffers[MTL_BUFFER_SLOTS] = {};
  int nMTL_tabBuffers = 0;
  // A slot whose buffer was replaced after a draw read it streams through
  // the ring: its position there (-1: the slot has its own buffer object;
  // its size is in MTL_BufferBytes); drawn: read by a draw since its last
  // upload.
  int64_t MTL_BufferStream[MTL_BUFFER_SLOTS];
  uint8_t MTL_BufferDrawn[MTL_BUFFER_SLOTS] = {};
  // The bytes of a streamed upload whose source the caller may change
  // without uploading (indices, morph streams, blocks the caller writes),
  // for when the ring has moved on; null while the source is the back end's
  // own packed block or the slot has its own buffer.
  uint8_t* MTL_BufferKept[MTL_BUFFER_SLOTS] = {};
  GLuint MTL_BuffersforRelease[MTL_RELEASE_SLOTS] = {};
  int nMTL_BuffersforRelease = 0;
  // The secondary targets. A target set up is made at its first use (drawn
  // into, sampled or read back), at the size of its first set-up since it
  // was last cleaned: a scene that never uses most of them holds no
  // memory for them.
  MTLTarget secondary[MTL_SECONDARY_TARGETS];
  int secondaryW[MTL_SECONDARY_TARGETS], secondaryH[MTL_SECONDARY_TARGETS];
  int pendingW[MTL_SECONDARY_TARGETS] = {}, pendingH[MTL_SECONDARY_TARGETS] = {};
  // Target n, made now when it was set up and not yet made.
  MTLTarget& secondary_target(int n);
  GLuint samplerlinear = 0, samplerpoint = 0;
  GLuint default_texture = 0;  // bound where a texture id names nothing
  GLuint vao = 0;
  // Vertex data replaced after a draw read it. The ring is made by its first
  // use (stream_ready): its 32 MB are cleared by the driver when made, and
  // most runs never replace drawn data.
  MTLStreamRing stream;
  bool stream_refused = false;  // the ring could not be made: uploads make their own buffers
  bool stream_ready();
  MTLStreamRing constants_ring;
  char last_error[4096] = {};  // the last effect compile failure
  // Calls that reached the back end through the bridge (read back by
  // MTLGetDrawingState).
  uint32_t blend_calls = 0, cull_calls = 0, depth_stencil_calls = 0;
  // Vertex, index and morph uploads that reached a buffer slot.
  uint32_t buffer_uploads = 0;
  // The GL state as last sent: unchanged state costs no call.
  MTLGLState glstate;

  // ----- vertex records in the drawing program's layout (mtl_inputs.cpp):
  // per vertex slot, the buffer's data repacked for up to two program
  // layouts, rebuilt when the slot's data changes; per slot the bytes of its
  // GL buffer and the highest index an index slot holds.
  struct MTLRepacked {
    GLuint buffer = 0;
    int32_t records = 0;
    MTLInputLayout layout;
  };
  MTLRepacked repacked[MTL_BUFFER_SLOTS][2];
  int32_t MTL_BufferBytes[MTL_BUFFER_SLOTS] = {};
  int32_t MTL_HighestIndex[MTL_BUFFER_SLOTS] = {};
  uint8_t MTL_InputRefused[MTL_BUFFER_SLOTS] = {};  // the refusal was reported
  void input_data_changed(int slot, int bytes);
  void note_highest_index(const MTLVertexBuffer* vb);

  METALRenderer();
  ~METALRenderer();
  bool configure(AppMETALView* view);
  void reshape(AppMETALView* view) { _view = view; }

  // frame cycle and targets
  bool begin();
  void end();
  void flipdoublebuffer();
  void finish();
  void act() {}
  void setSecondary(int n);
  void setPrimary();
  void setupRenderPassDescriptorForSecondary(int n, int w, int h);
  void setupRenderPassDescriptorForSecondaryClear(int) {}
  void cleanRenderPassDescriptorForSecondary(int n);
  void clearVideoAndZbuffer();
  void clearZBuffer();
  void clearStencil();
  void setViewport(float x1, float y1, float x2, float y2);
  void setScissor(float x1, float y1, float x2, float y2);
  uint8_t* getRAWScreen();
  uint8_t* getRAWSecondary(int n);
  uint8_t* getRAWSecondaryFast(int n);
  // Level 0 of a texture, or a secondary surface's pixels, into a buffer the
  // caller keeps between calls (resized to w x h x 4); false, the buffer as
  // it was, when there is no such texture or surface.
  bool readTextureInto(int handle, std::vector<uint8_t>& into, int* width, int* height);
  bool readSecondaryInto(int n, std::vector<uint8_t>& into, int* width, int* height);
  // RGBA of one mip level of texture `handle`, row 0 first; null when the
  // handle or the level names nothing.
  uint8_t* getRAWTexture(int handle, int level, int* width, int* height);

  // render states
  void setZBufferStencil(int type, int kind);
  void setAlphaBlending(bool on, int src, int dst);
  void setColorMask(bool r, bool g, bool b, bool a);
  void setCullMode(int mode) { cull = mode; }
  void setZBias(int n);
  void setFillMode(int mode);
  static int CrcPipelinesStates(const MTLPipelineDescriptor& d);
  void RenderState(const MTLRenderStateBlock* block);

  // draws
  void primitiveLinesList(const MTLVertexBuffer* vb, MTLVertexBuffer* eff);
  void primitiveTrianglesList(const MTLVertexBuffer* vb, MTLVertexBuffer* eff);
  void primitiveTrianglesListMulti(const MTLVertexBuffer* vb, MTLVertexBuffer* eff, int start,
                                   int end, int pass);
  void primitiveTrianglesListMultiStrip(const MTLVertexBuffer* vb, MTLVertexBuffer* eff,
                                        int start, int end, int pass);
  void bindTexture(int index, int id, bool vertex_stage);

  // buffers and textures
  void bufferInit(MTLVertexBuffer* vb);
  void bufferCreate(const void* bytes, int size, int slot);
  void bufferVertexUpload(const void* bytes, int size, int slot, int align = 0, bool source_kept = false);
  void bufferVBUpdate(MTLVertexBuffer* vb);
  void packRecordBlock(MTLVertexBuffer* vb);
  void bufferVBStreamUpdate(MTLVertexBuffer* vb, int k);
  void bufferIBUpdate(MTLVertexBuffer* vb);
  void bufferKill(MTLVertexBuffer* vb);
  int newTexture(const uint8_t* pixels, int w, int h);
  int newTextureMipMap(const uint8_t* pixels, int w, int h, int levels);
  void modifyTexture(int handle, const uint8_t* pixels, int x, int y, int w, int h);
  void deleteTexture(int handle);

  // effects
  // The effect's slot, or -1. Its text is converted and its GL programs
  // linked now, or with link_on_first_draw by the first draw that uses it
  // (linked_effect).
  int createEffect(MTLProgram* program, bool link_on_first_draw = false);
  void releaseEffect(int slot);
  // The effect ready to draw with: a waiting one is converted and linked
  // now; null when that failed.
  MTLEffect* linked_effect(MTLEffect* e);
  void report_effect_failure(const MTLProgram* program);

  // Texture of a handle or secondary target; the default texture otherwise.
  GLuint texture_of(int id);

 private:
  // The constants last written for each uniform binding point and their
  // place in the constants ring: the same bytes again, while that place is
  // still intact, are bound where they are, so the binding needs no call.
  struct KeptConstants {
    std::vector<uint8_t> bytes;
    uint64_t at = 0;
    bool valid = false;
  } kept_constants[MTLGLState::kUniformBindings];
  // Byte offset of the bound indices in their buffer: streamed indices sit
  // somewhere in the ring, a slot's own buffer holds them from 0.
  uintptr_t index_base = 0;
  int stencil_ref = 0;
  MTLDepthStencilDescriptor applied;
  GLint ring_align = 256;     // uniform ranges
  GLint storage_align = 256;  // storage ranges

  MTLTarget& current_target();
  void open_encoder();
  void load_action(bool colour, bool depth, bool stencil);
  void bind_samplers();
  void reset_texture_ids();
  void update_depth_descriptor(bool changed);
  void stencil_kind(int kind);
  int take_buffer_slot();
  void free_buffer_slot(int slot);
  void retire_buffer(int slot);
  void clear_stream(int slot);
  bool stream_vertices(const void* bytes, int size, int slot, int align, bool source_kept);
  GLuint slot_vertices(const MTLVertexBuffer* vb, int slot, int64_t& at, size_t& bytes);
  void restore_slot(const MTLVertexBuffer* vb, int slot);
  bool pack_morph(const MTLVertexBuffer* vb, int k, float*& block, int& bytes);
  void depth_stencil_state();
  void depth_stencil_tests();
  void raster_state();
  void blend_descriptor(bool forget);
  void set_pipeline(int pass);
  void apply_pipeline(const MTLPipelineState& ps);
  void send_stencil_func();
  void upload_parameters(MTLVertexBuffer* eff, bool vertex_textures, bool cached);
  void bind_textures(MTLVertexBuffer* eff, bool vertex_textures);
  bool vertex_inputs(const MTLVertexBuffer* vb, int pass, int first, int count, bool indexed);
  bool input_streams(const MTLVertexBuffer* vb, int pass, int first, int count, bool indexed,
                     GLuint streams[2], int64_t at[2], size_t sizes[2]);
  GLuint repacked_stream(const MTLVertexBuffer* vb, const MTLInputLayout& layout, int& records);
  int records_read(const MTLVertexBuffer* vb, int first, int count, bool indexed, int available);
  bool refuse_draw(const MTLVertexBuffer* vb, const char* why, int need, int have);
  void constants(int pass);
  void bind_uniform(int binding, const void* data, size_t size);
  void finish_draw(const MTLVertexBuffer* vb, MTLVertexBuffer* eff);
  bool draw_kind(int kind);
  bool render_state_for_range(MTLVertexBuffer* eff, int pass);
  void ranged_draw(const MTLVertexBuffer* vb, MTLVertexBuffer* eff, int start, int end,
                   int pass, GLenum mode);
  uint8_t* read_target(const MTLTarget& t);
  void read_target_into(const MTLTarget& t, uint8_t* block);
};

extern METALRenderer* kernelMETALRender;
