// Buffers by vertex format code and textures of the GPU back end.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/checked.h"
#include "platform/gl/metal_renderer.h"
#include "platform/gl/mtl_inputs.h"

namespace {

using namespace mtl_layout;

// Components packed per format code, in order; strides follow from them.
const Component kLayouts[11][8] = {
    {Pos, Col, T0, End},                  // 0
    {Pos, T0, End},                       // 1
    {Pos, Col, End},                      // 2
    {Pos, Col, T0, End},                  // 3
    {Pos, Col, T0, T1, End},              // 4
    {Pos, Nor, T0, End},                  // 5
    {Pos, Col, T0, T1, End},              // 6
    {Pos, Col, T0, T1, T2, End},          // 7
    {End},                                // 8: the block the caller writes
    {Pos, Nor, Col, T0, T1, T2, T3, End}, // 9: normal before colour, as the vertex records read it
    {Pos, Col, T0, T1, T2, T3, End},      // 10
};
const Component kSkinned5[] = {Pos, Skin, Nor, T0, End};
const int kStrides[11] = {36, 20, 28, 36, 44, 32, 44, 52, 56, 72, 60};

int components(Component c) {
  switch (c) {
    case Pos: case Nor: return 3;
    case Col: case Skin: case Col2: return 4;
    default: return 2;
  }
}

int format_code(const MTLVertexBuffer* vb) { return vb->format >= 32 ? vb->format - 32 : vb->format; }

int stride_of(const MTLVertexBuffer* vb) {
  int code = format_code(vb);
  if (code < 0 || code > 10) return 0;
  return kStrides[code] + (vb->skinning ? 16 : 0);
}

const float* source(const MTLVertexBuffer* vb, Component c) {
  switch (c) {
    case Pos: return vb->positions;
    case Col: return vb->colours;
    case Nor: return vb->normals;
    case T0: return vb->texcoords[0];
    case T1: return vb->texcoords[1];
    case T2: return vb->texcoords[2];
    case T3: return vb->texcoords[3];
    case Skin: return vb->skin;
    default: return nullptr;
  }
}

// Interleaves n vertices; a missing array packs its neutral value: white
// for the colour, zeros for the rest.
// One component of every vertex, M floats each, into records of `stride`
// floats: a fixed-size copy the compiler unrolls, with no call per vertex.
template <int M>
void pack_component(const float* src, float fill, int n, int stride, float* out) {
  for (int i = 0; i < n; i++, out += stride)
    for (int j = 0; j < M; j++) out[j] = src ? src[size_t(i) * M + size_t(j)] : fill;
}

void pack(const Component* layout, const float* const* sources, int n, float* out) {
  int floats = 0;
  for (const Component* c = layout; *c != End; c++) floats += components(*c);
  int at = 0;
  for (int k = 0; layout[k] != End; k++) {
    const int m = components(layout[k]);
    const float fill = layout[k] == Col ? 1.0f : 0.0f;
    switch (m) {
      case 2: pack_component<2>(sources[k], fill, n, floats, out + at); break;
      case 3: pack_component<3>(sources[k], fill, n, floats, out + at); break;
      case 4: pack_component<4>(sources[k], fill, n, floats, out + at); break;
      default: pack_component<1>(sources[k], fill, n, floats, out + at); break;
    }
    at += m;
  }
}

// Code 8 is never packed: its block is uploaded exactly as the caller wrote
// it, whatever arrays the buffer also has.
bool packs(const MTLVertexBuffer* vb, const Component*& layout) {
  int code = format_code(vb);
  if (code < 0 || code > 10 || code == 8) return false;
  if (vb->skinning) {
    if (code != 5) return false;  // other skinned codes go up as the caller wrote them
    layout = kSkinned5;
    return true;
  }
  layout = kLayouts[code];
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Buffer slots

int METALRenderer::take_buffer_slot() {
  for (int i = nMTL_tabBuffers < 0 ? 0 : nMTL_tabBuffers; i < MTL_BUFFER_SLOTS; i++) {
    if (!MTL_tabBuffers[i]) {
      MTL_tabBuffers[i] = 1;
      clear_stream(i);
      nMTL_tabBuffers = i + 1;
      return i;
    }
  }
  fprintf(stderr, ">> ERROR: all %d GPU buffer slots are taken\n", MTL_BUFFER_SLOTS);
  return -1;
}

void METALRenderer::free_buffer_slot(int slot) {
  if (slot < 0 || slot >= MTL_BUFFER_SLOTS) return;
  if (MTL_Buffers[slot]) {
    glstate.forget_name(MTL_Buffers[slot]);
    glDeleteBuffers(1, &MTL_Buffers[slot]);
  }
  MTL_Buffers[slot] = 0;
  MTL_tabBuffers[slot] = 0;
  clear_stream(slot);
  input_data_changed(slot, 0);
  if (slot < nMTL_tabBuffers) nMTL_tabBuffers = slot;
}

void METALRenderer::bufferInit(MTLVertexBuffer* vb) {
  if (!vb) return;
  vb->slot_vertex = take_buffer_slot();
  vb->slot_index = take_buffer_slot();
  if (format_code(vb) == 5 && vb->morph_slots)
    for (int k = 0; k < vb->morph_count; k++) vb->morph_slots[k] = take_buffer_slot();
  free(vb->packed);
  size_t size = size_t(stride_of(vb)) * size_t(vb->vertex_capacity > 0 ? vb->vertex_capacity : 0);
  vb->packed = size ? static_cast<uint8_t*>(calloc(1, size)) : nullptr;
  vb->packed_size = 0;
}

void METALRenderer::clear_stream(int slot) {
  MTL_BufferStream[slot] = -1;
  MTL_BufferDrawn[slot] = 0;
  free(MTL_BufferKept[slot]);
  MTL_BufferKept[slot] = nullptr;
}

// The slot's own buffer object goes: at the present when a draw of the open
// frame may read it, else at once (GL keeps it until queued draws are done).
void METALRenderer::retire_buffer(int slot) {
  GLuint old = MTL_Buffers[slot];
  if (!old) return;
  glstate.forget_name(old);
  if (STARTED && nMTL_BuffersforRelease < MTL_RELEASE_SLOTS)
    MTL_BuffersforRelease[nMTL_BuffersforRelease++] = old;
  else
    glDeleteBuffers(1, &old);
  MTL_Buffers[slot] = 0;
}

void METALRenderer::bufferCreate(const void* bytes, int size, int slot) {
  if (slot < 0 || slot >= MTL_BUFFER_SLOTS || size <= 0 || !bytes) return;
  retire_buffer(slot);
  clear_stream(slot);
  GLuint b = 0;
  glCreateBuffers(1, &b);
  glNamedBufferStorage(b, size, bytes, 0);
  MTL_Buffers[slot] = b;
  input_data_changed(slot, size);
}

// Vertex data replacing what a draw has read goes into the stream ring:
// buffers refilled between draws (batches, immediate primitives) cost a copy
// and no buffer object, and earlier draws keep reading their own copy.
// Other uploads make the slot's own buffer.
// Index buffers and morph streams take the same road, aligned for their use.
// `source_kept`: the bytes stay as uploaded until the next upload (the back
// end's own packed block), so the ring needs no copy of them.
void METALRenderer::bufferVertexUpload(const void* bytes, int size, int slot, int align, bool source_kept) {
  if (slot < 0 || slot >= MTL_BUFFER_SLOTS || size <= 0 || !bytes) return;
  buffer_uploads++;
  const bool replaces_drawn = MTL_BufferStream[slot] >= 0 || (MTL_Buffers[slot] && MTL_BufferDrawn[slot]);
  if (!replaces_drawn || !stream_vertices(bytes, size, slot, align > 0 ? align : storage_align, source_kept))
    bufferCreate(bytes, size, slot);
}

bool METALRenderer::stream_vertices(const void* bytes, int size, int slot, int align, bool source_kept) {
  if (!stream_ready() || size_t(size) > stream.segment()) return false;
  uint8_t* kept = nullptr;
  if (!source_kept) {
    kept = static_cast<uint8_t*>(malloc(size_t(size)));
    if (!kept) return false;
    memcpy(kept, bytes, size_t(size));
  }
  retire_buffer(slot);
  free(MTL_BufferKept[slot]);
  MTL_BufferKept[slot] = kept;
  MTL_BufferStream[slot] = int64_t(stream.write(bytes, size_t(size), size_t(align)));
  MTL_BufferDrawn[slot] = 0;
  input_data_changed(slot, size);
  return true;
}

// The buffer a draw reads for a slot, with the ring position and size when
// it streams. Data the ring has moved on from is no longer changing, so it
// goes up again from the packed copy as the slot's own buffer.
GLuint METALRenderer::slot_vertices(const MTLVertexBuffer* vb, int slot, int64_t& at, size_t& bytes) {
  at = -1;
  if (slot < 0 || slot >= MTL_BUFFER_SLOTS) return 0;
  const int64_t streamed = MTL_BufferStream[slot];
  if (streamed >= 0 && !stream.intact(uint64_t(streamed))) restore_slot(vb, slot);
  MTL_BufferDrawn[slot] = 1;
  if (MTL_BufferStream[slot] < 0) return MTL_Buffers[slot];
  at = MTL_BufferStream[slot];
  bytes = size_t(MTL_BufferBytes[slot]);
  return stream.buffer;
}

// Streamed data the ring has moved on from goes up again from the record's
// own arrays, as the slot's own buffer.
void METALRenderer::restore_slot(const MTLVertexBuffer* vb, int slot) {
  const int size = MTL_BufferBytes[slot];
  if (uint8_t* kept = MTL_BufferKept[slot]) {
    MTL_BufferKept[slot] = nullptr;  // bufferCreate forgets the stream
    bufferCreate(kept, size, slot);
    free(kept);
  } else if (slot == vb->slot_vertex && vb->packed) {
    bufferCreate(vb->packed, size, slot);
  } else {
    clear_stream(slot);
  }
}

// Morph stream k as the program reads it: position, normal, first texture
// coordinates, 8 floats a vertex; a malloc'd block the caller frees.
bool METALRenderer::pack_morph(const MTLVertexBuffer* vb, int k, float*& block, int& bytes) {
  int n = vb->vertex_capacity;
  if (n <= 0 || n > INT32_MAX / 32) return false;
  static const Component layout[] = {Pos, Nor, T0, End};
  const float* sources[3] = {vb->morph_positions ? vb->morph_positions[k] : nullptr,
                             vb->morph_normals ? vb->morph_normals[k] : nullptr, vb->texcoords[0]};
  block = static_cast<float*>(malloc(size_t(n) * 32));
  if (!block) return false;
  pack(layout, sources, n, block);
  bytes = n * 32;
  return true;
}

void METALRenderer::bufferVBUpdate(MTLVertexBuffer* vb) {
  if (!vb || vb->vertex_count <= 0) return;
  int stride = stride_of(vb);
  int n = vb->vertex_count < vb->vertex_capacity ? vb->vertex_count : vb->vertex_capacity;
  if (!stride || !vb->packed || n <= 0) return;
  const Component* layout = nullptr;
  if (packs(vb, layout)) {
    const float* sources[8] = {};
    for (int k = 0; layout[k] != End; k++) sources[k] = source(vb, layout[k]);
    pack(layout, sources, n, reinterpret_cast<float*>(vb->packed));
  }
  vb->packed_size = stride * n;
  int size = vb->skinning ? stride * vb->vertex_capacity : stride * n;
  // A block the caller writes itself may change before the next upload.
  bufferVertexUpload(vb->packed, size, vb->slot_vertex, 0, layout != nullptr);
}

void METALRenderer::packRecordBlock(MTLVertexBuffer* vb) {
  if (!vb || format_code(vb) != 8 || vb->skinning || !vb->packed) return;
  const int n = std::min(vb->vertex_count, vb->vertex_capacity);
  if (n <= 0) return;
  static const Component kRecordOrder[] = {Pos, Nor, Col, T0, T1, T2, T3};
  Component layout[8];
  const float* sources[8] = {};
  int k = 0, floats = 0;
  for (Component c : kRecordOrder) {
    const float* from = source(vb, c);
    if (!from || floats + components(c) > stride_of(vb) / 4) continue;
    layout[k] = c;
    sources[k++] = from;
    floats += components(c);
  }
  layout[k] = End;
  if (k) pack(layout, sources, n, reinterpret_cast<float*>(vb->packed));
}

void METALRenderer::bufferVBStreamUpdate(MTLVertexBuffer* vb, int k) {
  if (!vb || vb->format != 5 || k < 0 || k >= vb->morph_count || !vb->morph_slots) return;
  float* block = nullptr;
  int bytes = 0;
  if (!pack_morph(vb, k, block, bytes)) return;
  bufferVertexUpload(block, bytes, vb->morph_slots[k]);
  free(block);
}

void METALRenderer::bufferIBUpdate(MTLVertexBuffer* vb) {
  if (!vb || !vb->indices || vb->index_capacity <= 0 || vb->index_capacity > INT32_MAX / 4) return;
  bufferVertexUpload(vb->indices, vb->index_capacity * 4, vb->slot_index, 4);
  note_highest_index(vb);
}

void METALRenderer::bufferKill(MTLVertexBuffer* vb) {
  if (!vb) return;
  // The record forgets its slots, so a second free cannot release slots that
  // another buffer has taken since.
  free_buffer_slot(vb->slot_index);
  free_buffer_slot(vb->slot_vertex);
  vb->slot_index = vb->slot_vertex = -1;
  if (vb->morph_slots)
    for (int k = 0; k < vb->morph_count; k++) {
      free_buffer_slot(vb->morph_slots[k]);
      vb->morph_slots[k] = -1;
    }
  vb->packed_size = 0;
  free(vb->packed);
  vb->packed = nullptr;
}

// ---------------------------------------------------------------------------
// Layouts of buffers and program inputs

bool MTLInputLayout::same(const MTLInputLayout& o) const {
  if (floats != o.floats) return false;
  for (int k = 0; k < MTL_LAYOUT_SIZE; k++) {
    if (components[k] != o.components[k]) return false;
    if (components[k] == End) return true;
  }
  return true;
}

namespace {
MTLInputLayout layout_of(const Component* list) {
  MTLInputLayout l;
  int k = 0;
  for (; k < MTL_LAYOUT_SIZE - 1 && list[k] != End; k++) {
    l.components[k] = list[k];
    l.floats += components(list[k]);
  }
  l.components[k] = End;
  l.known = true;
  return l;
}
}  // namespace

MTLInputLayout MTLProgramLayout(const MSLPass& pass) {
  // The translator's record fields: v0 position, v1 blend weights, v3 normal,
  // v5 colour, v6 second colour, v7..v10 texture coordinates.
  static const struct { const char* name; Component c; } kFields[] = {
      {"v0", Pos}, {"v1", Skin}, {"v3", Nor}, {"v5", Col}, {"v6", Col2},
      {"v7", T0},  {"v8", T1},   {"v9", T2},  {"v10", T3}};
  Component list[MTL_LAYOUT_SIZE];
  int n = 0, floats = 0;
  bool known = pass.input.size() < size_t(MTL_LAYOUT_SIZE);
  for (const MSLInputField& f : pass.input) {
    floats += f.floats;
    const Component* c = nullptr;
    for (const auto& k : kFields)
      if (f.name == k.name) c = &k.c;
    if (!c || components(*c) != f.floats) known = false;
    else if (n < MTL_LAYOUT_SIZE - 1) list[n++] = *c;
  }
  list[n] = End;
  MTLInputLayout l = layout_of(list);
  l.floats = floats;
  l.known = known;
  l.two_streams = pass.two_streams;
  return l;
}

MTLInputLayout MTLBufferLayout(const MTLVertexBuffer* vb) {
  const Component* list = nullptr;
  MTLInputLayout l;
  if (!packs(vb, list)) {
    l.floats = stride_of(vb) / 4;
  } else {
    l = layout_of(list);
  }
  l.two_streams = vb->morph_count > 0 && vb->morph_slots;
  return l;
}

void MTLPackLayout(const MTLVertexBuffer* vb, const MTLInputLayout& layout, int n, float* out) {
  const float* sources[MTL_LAYOUT_SIZE] = {};
  for (int k = 0; layout.components[k] != End; k++) sources[k] = source(vb, layout.components[k]);
  pack(layout.components, sources, n, out);
}

// ---------------------------------------------------------------------------
// Textures (RGBA, 8 bits per channel, top row first)

namespace {
// Level l + 1 of a mip chain from level l (RGBA, 8 bits per channel): each
// texel samples the level above bilinearly at its centre, in 8-bit fixed
// point with rounding, as a GL's linear-filter blit does. For even sides that
// is the rounded mean of a 2 x 2 block; odd sides weigh the texels the centre
// falls between. Making the chain here rather than with the GL's mip
// generation spares a software rasteriser the blit shader it would compile
// in every process, and gives every driver the same levels.
int lerp8(int a, int b, int w) { return a + (((b - a) * w + 128) >> 8); }

void next_mip_level(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh) {
  struct Tap {
    int at, next, weight;
  };
  auto taps = [](int from, int to) {
    std::vector<Tap> list(static_cast<size_t>(to));
    for (int i = 0; i < to; i++) {
      const long s = std::lround((i + 0.5) * from / to * 256.0) - 128;
      const int at = int(s >> 8);
      list[size_t(i)] = {at, std::min(at + 1, from - 1), int(s & 255)};
    }
    return list;
  };
  const std::vector<Tap> xs = taps(sw, dw), ys = taps(sh, dh);
  for (int y = 0; y < dh; y++) {
    const uint8_t* r0 = src + size_t(ys[size_t(y)].at) * size_t(sw) * 4;
    const uint8_t* r1 = src + size_t(ys[size_t(y)].next) * size_t(sw) * 4;
    const int wy = ys[size_t(y)].weight;
    uint8_t* out = dst + size_t(y) * size_t(dw) * 4;
    for (int x = 0; x < dw; x++) {
      const Tap& t = xs[size_t(x)];
      const uint8_t *a = r0 + t.at * 4, *b = r0 + t.next * 4, *c = r1 + t.at * 4, *d = r1 + t.next * 4;
      for (int k = 0; k < 4; k++)
        out[x * 4 + k] = uint8_t(lerp8(lerp8(a[k], b[k], t.weight), lerp8(c[k], d[k], t.weight), wy));
    }
  }
}
}  // namespace

bool METALTexture::finalize(const uint8_t* pixels, int w, int h, bool mipmap) {
  if (_texture) return true;
  if (w <= 0 || h <= 0) return false;
  _width = w;
  _height = h;
  _mipmap = mipmap;
  int levels = 1;
  if (mipmap)
    for (int s = w > h ? w : h; s > 1; s >>= 1) levels++;
  glCreateTextures(GL_TEXTURE_2D, 1, &_texture);
  glTextureStorage2D(_texture, levels, GL_RGBA8, w, h);
  if (pixels) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTextureSubImage2D(_texture, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The chain, level by level, in two buffers taking turns.
    std::vector<uint8_t> above, level;
    const uint8_t* from = pixels;
    for (int l = 1, lw = w, lh = h; l < levels; l++) {
      const int nw = lw > 1 ? lw / 2 : 1, nh = lh > 1 ? lh / 2 : 1;
      level.resize(size_t(nw) * size_t(nh) * 4);
      next_mip_level(from, lw, lh, level.data(), nw, nh);
      glTextureSubImage2D(_texture, l, 0, 0, nw, nh, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
      above.swap(level);
      from = above.data();
      lw = nw;
      lh = nh;
    }
  } else if (mipmap) {
    glGenerateTextureMipmap(_texture);
  }
  return true;
}

void METALTexture::modify(const uint8_t* pixels, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0 || !_texture || !pixels) return;
  // The region must lie inside level 0.
  if (x < 0 || y < 0 || x + w > int(_width) || y + h > int(_height)) return;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTextureSubImage2D(_texture, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  if (_mipmap) glGenerateTextureMipmap(_texture);
}

void METALTexture::release() {
  if (_texture) glDeleteTextures(1, &_texture);
  _texture = 0;
  _width = _height = 0;
  _mipmap = false;
}

namespace {
int new_texture(METALRenderer& r, const uint8_t* pixels, int w, int h, bool mipmap) {
  for (int i = 0; i < MTL_TEXTURE_SLOTS; i++) {
    if (r.textures[i]._texture) continue;
    return r.textures[i].finalize(pixels, w, h, mipmap) ? i : -1;
  }
  fprintf(stderr, ">> ERROR: all %d texture slots are taken\n", MTL_TEXTURE_SLOTS);
  return -1;
}
}  // namespace

int METALRenderer::newTexture(const uint8_t* pixels, int w, int h) {
  return new_texture(*this, pixels, w, h, false);
}

int METALRenderer::newTextureMipMap(const uint8_t* pixels, int w, int h, int) {
  return new_texture(*this, pixels, w, h, true);
}

void METALRenderer::modifyTexture(int handle, const uint8_t* pixels, int x, int y, int w, int h) {
  if (METALTexture* t = qor::slot(textures, handle)) t->modify(pixels, x, y, w, h);
}

void METALRenderer::deleteTexture(int handle) {
  METALTexture* t = qor::slot(textures, handle);
  if (!t) return;
  glstate.forget_name(t->_texture);
  t->release();
}
