// The vertex streams of a draw. The converted vertex stages read their
// records by vertex index from storage buffers, so the stream bound must be
// in the drawing program's record layout and long enough for every vertex
// the draw reads. A buffer whose packed layout differs from the program's is
// packed again in the program's layout (kept per buffer and layout until the
// buffer's data changes); a draw that would still read past its stream is
// refused with one message per buffer.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "foundation/checked.h"
#include "platform/gl/metal_renderer.h"

void METALRenderer::input_data_changed(int slot, int bytes) {
  if (!qor::in_range(slot, MTL_BUFFER_SLOTS)) return;
  MTL_BufferBytes[slot] = bytes;
  MTL_InputRefused[slot] = 0;
  for (MTLRepacked& r : repacked[slot]) {
    if (r.buffer) {
      glstate.forget_name(r.buffer);
      glDeleteBuffers(1, &r.buffer);
    }
    r = MTLRepacked{};
  }
}

void METALRenderer::note_highest_index(const MTLVertexBuffer* vb) {
  if (!qor::in_range(vb->slot_index, MTL_BUFFER_SLOTS)) return;
  uint32_t top = 0;
  for (int i = 0; i < vb->index_capacity; i++) top = std::max(top, vb->indices[i]);
  MTL_HighestIndex[vb->slot_index] = int32_t(std::min<uint32_t>(top, INT32_MAX - 1));
}

// Vertex records the draw reads: the vertex count of a plain draw, one more
// than the highest index of an indexed one. The highest index of the whole
// index buffer answers at once when it fits; only a draw where it does not
// looks at its own range.
int METALRenderer::records_read(const MTLVertexBuffer* vb, int first, int count, bool indexed,
                                int available) {
  if (!indexed) return count;
  int top = qor::slot_value(MTL_HighestIndex, vb->slot_index, INT32_MAX - 1);
  if (top < available || !vb->indices) return top + 1;
  first = std::max(first, 0);
  int last = std::min(first + std::max(count, 0), vb->index_capacity);
  uint32_t high = 0;
  for (int i = first; i < last; i++) high = std::max(high, vb->indices[i]);
  return int(std::min<uint32_t>(high, INT32_MAX - 1)) + 1;
}

bool METALRenderer::refuse_draw(const MTLVertexBuffer* vb, const char* why, int need, int have) {
  uint8_t* reported = qor::slot(MTL_InputRefused, vb->slot_vertex);
  if (!reported || !*reported) {
    if (need > 0)
      fprintf(stderr, ">> ERROR: draw refused: %s (the draw reads %d vertex records, the stream holds %d)\n",
              why, need, have);
    else
      fprintf(stderr, ">> ERROR: draw refused: %s\n", why);
  }
  if (reported) *reported = 1;
  return false;
}

GLuint METALRenderer::repacked_stream(const MTLVertexBuffer* vb, const MTLInputLayout& layout,
                                      int& records) {
  MTLRepacked* entries = repacked[vb->slot_vertex];
  for (int i = 0; i < 2; i++)
    if (entries[i].buffer && entries[i].layout.same(layout)) {
      records = entries[i].records;
      return entries[i].buffer;
    }
  int n = std::min(vb->vertex_count, vb->vertex_capacity);
  if (n <= 0 || layout.floats <= 0) return 0;
  // The newest entry first; the older one makes room.
  if (entries[1].buffer) {
    glstate.forget_name(entries[1].buffer);
    glDeleteBuffers(1, &entries[1].buffer);
  }
  entries[1] = entries[0];
  std::vector<float> block(size_t(n) * size_t(layout.floats));
  MTLPackLayout(vb, layout, n, block.data());
  GLuint b = 0;
  glCreateBuffers(1, &b);
  glNamedBufferStorage(b, GLsizeiptr(block.size() * sizeof(float)), block.data(), 0);
  entries[0] = {b, n, layout};
  records = n;
  return b;
}

// The streams for drawing vb with pass `pass` of the current effect, or
// false when the draw must not happen.
bool METALRenderer::input_streams(const MTLVertexBuffer* vb, int pass, int first, int count,
                                  bool indexed, GLuint streams[2], int64_t at[2], size_t sizes[2]) {
  const MTLInputLayout& in = fx->input[pass];
  const MTLInputLayout own = MTLBufferLayout(vb);
  if (in.two_streams && !own.two_streams)
    return refuse_draw(vb, "the effect reads two vertex streams and the buffer has one", 0, 0);
  const int record_bytes = in.floats * 4;
  int available = INT_MAX;
  if (own.two_streams) {
    // Morph streams: position, normal and texture coordinates each.
    for (int i = 0; i < (in.two_streams ? 2 : 1); i++) {
      int s = vb->morph_selected[i];
      int slot = s >= 0 && s < vb->morph_count ? vb->morph_slots[s] : -1;
      streams[i] = slot_vertices(vb, slot, at[i], sizes[i]);
      int per = record_bytes > 0 ? qor::slot_value(MTL_BufferBytes, slot, 0) / record_bytes : INT_MAX;
      available = std::min(available, per);
    }
  } else if (in.known && own.known && !in.same(own)) {
    if (!qor::in_range(vb->slot_vertex, MTL_BUFFER_SLOTS)) return false;
    streams[0] = repacked_stream(vb, in, available);
  } else {
    streams[0] = slot_vertices(vb, vb->slot_vertex, at[0], sizes[0]);
    if (record_bytes > 0) available = qor::slot_value(MTL_BufferBytes, vb->slot_vertex, 0) / record_bytes;
  }
  if (!streams[0] || (in.two_streams && !streams[1]))
    return refuse_draw(vb, "the buffer has no vertex data for the effect", 0, 0);
  int need = records_read(vb, first, count, indexed, available);
  if (need > available)
    return refuse_draw(vb, "the vertex stream is shorter than the effect reads", need, available);
  return true;
}

bool METALRenderer::vertex_inputs(const MTLVertexBuffer* vb, int pass, int first, int count,
                                  bool indexed) {
  GLuint streams[2] = {0, 0};
  int64_t at[2] = {-1, -1};  // ring positions of streamed data
  size_t sizes[2] = {0, 0};  // and their sizes
  if (!input_streams(vb, pass, first, count, indexed, streams, at, sizes)) return false;
  glstate.vertex_array(vao);
  for (int i = 0; i < 2; i++) {
    if (!streams[i]) continue;
    if (at[i] < 0)
      glstate.storage_range(i, streams[i], 0, MTLGLState::kWholeBuffer);
    else
      glstate.storage_range(i, streams[i], GLintptr(stream.offset(uint64_t(at[i]))), GLsizeiptr(sizes[i]));
  }
  GLuint index = 0;
  index_base = 0;
  if (indexed && qor::in_range(vb->slot_index, MTL_BUFFER_SLOTS)) {
    int64_t index_at = -1;
    size_t index_bytes = 0;
    index = slot_vertices(vb, vb->slot_index, index_at, index_bytes);
    if (index_at >= 0) index_base = stream.offset(uint64_t(index_at));
  }
  if (!index) index = qor::slot_value(MTL_Buffers, vb->slot_index, 0u);
  // Lines read no indices: what the vertex array holds does not matter.
  if (indexed) glstate.element_buffer(vao, index);
  return true;
}
