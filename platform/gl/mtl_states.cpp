// Render states, the pipeline cache and the draw calls of the GPU back end.
#include <cstring>

#include "foundation/checked.h"
#include "platform/gl/metal_renderer.h"

namespace {

const GLenum kCompare[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                           GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kStencilOp[] = {GL_KEEP, GL_ZERO,   GL_REPLACE, GL_INCR,
                             GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

// Blend index -> Metal factor (Zero 0, One 1, SourceColor 2, OneMinusSourceColor 3,
// SourceAlpha 4, OneMinusSourceAlpha 5, DestinationColor 6, OneMinusDestinationColor 7,
// DestinationAlpha 8, OneMinusDestinationAlpha 9).
const int kBlendFactor[12] = {0, 0, 1, 4, 5, 2, 3, 8, 9, 6, 7, 0};
const GLenum kGLFactor[10] = {GL_ZERO,      GL_ONE,      GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                              GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR,
                              GL_ONE_MINUS_DST_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};

int blend_factor(int index) { return qor::slot_value(kBlendFactor, index, 0); }

// A blend value code (ZERO to INVDSTCOLOR) as a blend index from 1; 0 for any other code.
int blend_index(int32_t code) {
  return code >= RS_BLEND_ZERO && code <= RS_BLEND_INVDSTCOLOR ? code - RS_BLEND_ZERO + 1 : 0;
}

}  // namespace

int C3DAPIBASE_ZBUFFER_TEST_STENCIL = 0;

// ---------------------------------------------------------------------------
// Depth and stencil

void METALRenderer::update_depth_descriptor(bool changed) {
  int compare = zbufferstate == 0 ? CmpAlways : tmpcomparefn;
  bool write = (zbufferstate & 2) != 0;
  if (compare != depthStateDesc.depth_compare || write != depthStateDesc.depth_write) changed = true;
  depthStateDesc.depth_compare = compare;
  depthStateDesc.depth_write = write;
  if (changed) changedepth = true;
}

void METALRenderer::setZBufferStencil(int type, int kind) {
  bool changed = false;
  if (type == 1) {
    int before = zbufferstate, fn = tmpcomparefn;
    switch (kind) {
      case 0: zbufferstate = 0; break;
      case 1: zbufferstate = 3; break;
      case 17:
        if (zbufferstate == 3) zbufferstate = 1;
        if (before != 1) changed = true;
        break;
      case 256: tmpcomparefn = CmpLess; break;
      case 257: tmpcomparefn = CmpGreater; break;
      case 258: tmpcomparefn = CmpAlways; break;
      case 259: tmpcomparefn = CmpLessEqual; break;
      case 260: tmpcomparefn = CmpGreaterEqual; break;
      default: break;
    }
    if (before != zbufferstate || fn != tmpcomparefn) changed = true;
  } else if (type == 12) {
    changerender = true;
    changed = true;
    stencil_kind(kind);
  }
  update_depth_descriptor(changed);
}

void METALRenderer::stencil_kind(int kind) {
  const int z = C3DAPIBASE_ZBUFFER_TEST_STENCIL ? OpReplace : OpKeep;
  struct Row {
    int kind, ref, compare;
    uint32_t read_mask;
    int fail, depth_fail, pass;
  };
  static const Row rows[] = {
      {22, 1, CmpAlways, 0xFF, OpKeep, -1, OpIncrementWrap},
      {23, 1, CmpAlways, 0xFF, OpKeep, -1, OpDecrementWrap},
      {24, 1, CmpAlways, 1, OpKeep, OpKeep, OpReplace},
      {25, 0, CmpEqual, 0xFF, OpKeep, OpKeep, OpKeep},
      {26, 1, CmpEqual, 0xFF, OpKeep, OpKeep, OpKeep},
      {28, 1, CmpNotEqual, 0xFF, OpKeep, OpKeep, OpKeep},
      {29, 0, CmpNotEqual, 0xFF, OpKeep, OpKeep, OpKeep},
      {30, 1, CmpLessEqual, 0xFF, OpKeep, OpKeep, OpKeep},
      {31, 1, CmpGreaterEqual, 0xFF, OpKeep, OpKeep, OpKeep},
      {32, 1, CmpAlways, 0xFF, OpKeep, -1, OpIncrementClamp},
      {33, 1, CmpAlways, 0xFF, OpKeep, -1, OpDecrementClamp},
      {78, 1, CmpAlways, 1, OpKeep, -1, OpReplace},
      {90, 0, CmpNotEqual, 0xFF, OpKeep, OpKeep, OpReplace},
      {91, 0, CmpEqual, 0xFF, OpKeep, OpKeep, OpReplace},
      {258, 1, CmpAlways, 0xFF, OpKeep, OpKeep, OpKeep},
      {265, 0, CmpAlways, 0xFF, OpKeep, OpKeep, OpKeep},
  };
  MTLStencilDescriptor front, back;
  int ref = 0;
  if (kind == 107 || kind == 108) {
    // Two-sided counts of stencil shadow volumes (depth pass / depth fail).
    ref = 1;
    front.compare = back.compare = CmpAlways;
    if (kind == 107) {
      front.depth_fail = back.depth_fail = z;
      front.pass = OpIncrementWrap;
      back.pass = OpDecrementWrap;
      cull = 0;
    } else {
      front.depth_fail = OpIncrementWrap;
      back.depth_fail = OpDecrementWrap;
      front.pass = back.pass = z;
    }
  } else {
    const Row* row = nullptr;
    for (const Row& r : rows)
      if (r.kind == kind) row = &r;
    if (!row) return;
    ref = row->ref;
    front.compare = back.compare = row->compare;
    front.read_mask = back.read_mask = row->read_mask;
    front.stencil_fail = row->fail;
    front.depth_fail = row->depth_fail < 0 ? z : row->depth_fail;
    front.pass = row->pass;
    if (kind == 26) tmpcomparefnstencil = CmpEqual;
  }
  depthStateDesc.front = front;
  depthStateDesc.back = back;
  // The reference reaches GL with the next draw's stencil function.
  if (STARTED) stencil_ref = ref;
}

void METALRenderer::send_stencil_func() {
  glstate.stencil_func(0, kCompare[applied.front.compare], stencil_ref, applied.front.read_mask);
  glstate.stencil_func(1, kCompare[applied.back.compare], stencil_ref, applied.back.read_mask);
}

namespace {
// A face whose test always passes and that writes nothing.
bool stencil_inert(const MTLStencilDescriptor& f) {
  return f.compare == CmpAlways &&
         (f.write_mask == 0 || (f.stencil_fail == OpKeep && f.depth_fail == OpKeep && f.pass == OpKeep));
}
}  // namespace

// The tests that can change nothing are switched off: a depth test that
// always passes and writes nothing, a stencil test likewise, keep every
// pixel as they would, and llvmpipe then neither reads nor writes the
// depth-stencil buffer (the GUI and 2D draws are such). With the state
// record off, both stay on, as a reference for tests.
void METALRenderer::depth_stencil_tests() {
  const bool always = !glstate.enabled;
  glstate.depth_test(always || applied.depth_compare != CmpAlways || applied.depth_write);
  glstate.stencil_test(always || !stencil_inert(applied.front) || !stencil_inert(applied.back));
}

// Step 3: the depth-stencil state, rebuilt when its descriptor changed;
// the stencil function at every draw, since the reference changes alone.
void METALRenderer::depth_stencil_state() {
  if (!changedepth) {
    depth_stencil_tests();
    send_stencil_func();
    return;
  }
  changedepth = false;
  applied = depthStateDesc;
  glstate.depth_func(kCompare[applied.depth_compare]);
  glstate.depth_mask(applied.depth_write);
  const MTLStencilDescriptor* faces[2] = {&applied.front, &applied.back};
  for (int i = 0; i < 2; i++) {
    const MTLStencilDescriptor& f = *faces[i];
    glstate.stencil_op(i, kStencilOp[f.stencil_fail], kStencilOp[f.depth_fail], kStencilOp[f.pass]);
    glstate.stencil_mask(i, f.write_mask);
  }
  depth_stencil_tests();
  send_stencil_func();
}

// ---------------------------------------------------------------------------
// Blending, masks, rasteriser

void METALRenderer::setAlphaBlending(bool on, int src, int dst) {
  if (on) {
    if (!BlendEnable || src != SrcBlend || dst != DstBlend) BlendChange = true;
    BlendEnable = true;
    SrcBlend = src;
    DstBlend = dst;
  } else {
    if (BlendEnable) BlendChange = true;
    BlendEnable = false;
  }
}

void METALRenderer::setColorMask(bool r, bool, bool, bool) {
  if (writeColor != r) BlendChange = true;
  writeColor = r;
}

void METALRenderer::setZBias(int n) {
  if (!STARTED) return;
  glstate.polygon_offset(n <= 0 ? 0.0f : -0.2f * float(n));
}

void METALRenderer::setFillMode(int mode) {
  if (!STARTED) return;
  if (mode == 333) glstate.polygon_mode(GL_LINE);
  if (mode == 334) glstate.polygon_mode(GL_FILL);
}

int METALRenderer::CrcPipelinesStates(const MTLPipelineDescriptor& d) {
  int key = d.blending ? d.src + 16 * d.dst + 256 : 0;
  if (!d.write_mask) key += 512;
  return key;
}

// Step 1: blending and write mask of the pipeline descriptor.
void METALRenderer::blend_descriptor(bool forget) {
  if (!BlendChange) return;
  MTLPipelineDescriptor& d = pipelineStateDescriptor;
  if (!BlendEnable) {
    if (d.blending && forget) vbeffprev = nullptr;
    d.blending = false;
  } else {
    if (forget && (SrcBlend != oldSrcBlend || DstBlend != oldDstBlend || !d.blending)) vbeffprev = nullptr;
    oldSrcBlend = SrcBlend;
    oldDstBlend = DstBlend;
    d.blending = true;
    d.src = blend_factor(SrcBlend);
    d.dst = blend_factor(DstBlend);
  }
  d.write_mask = writeColor;
  BlendChange = false;
}

// Step 2: the effect's pipeline state for the pass and the descriptor.
void METALRenderer::set_pipeline(int pass) {
  if (!fx) return;
  _pipelineState = &fx->pipeline(pass, CrcPipelinesStates(pipelineStateDescriptor), pipelineStateDescriptor);
}

void METALRenderer::apply_pipeline(const MTLPipelineState& ps) {
  glstate.program(ps.program);
  const MTLPipelineDescriptor& b = ps.blend;
  glstate.blend(b.blending);
  if (b.blending) glstate.blend_func(kGLFactor[b.src], kGLFactor[b.dst]);
  glstate.colour_mask(b.write_mask);
}

// Step 4: the cull mode (front faces are clockwise, set once at creation).
void METALRenderer::raster_state() { glstate.cull(cull); }

// ---------------------------------------------------------------------------
// The render-state block of an effect pass

void METALRenderer::RenderState(const MTLRenderStateBlock* b) {
  if (!b) return;
  // 1. depth
  if (b->depth_enable == RS_FALSE) {
    setZBufferStencil(1, 0);
  } else if (b->depth_write == RS_FALSE) {
    if (b->depth_enable == RS_TRUE) setZBufferStencil(1, 1);
    setZBufferStencil(1, 17);
  } else if (b->depth_enable == RS_TRUE) {
    setZBufferStencil(1, 1);
  }
  // The effect's depth function.
  static const struct { int code, kind; } depth_functions[] = {
      {RS_LESS, 256}, {RS_GREATER, 257}, {RS_ALWAYS, 258}, {RS_LEQUAL, 259}, {RS_GEQUAL, 260}};
  for (auto f : depth_functions)
    if (b->depth_func == f.code) setZBufferStencil(1, f.kind);
  if (b->depth_func == RS_NEVER || b->depth_func == RS_EQUAL || b->depth_func == RS_NOTEQUAL) {
    tmpcomparefn = b->depth_func == RS_NEVER ? CmpNever : b->depth_func == RS_EQUAL ? CmpEqual : CmpNotEqual;
    update_depth_descriptor(false);
  }
  // 2. bias
  if (b->depth_bias >= RS_OFFSET_0 && b->depth_bias <= RS_OFFSET_7) setZBias(b->depth_bias - RS_OFFSET_0);
  // 3. blending
  int src = blend_index(b->src_blend);
  int dst = blend_index(b->dst_blend);
  if (b->blend_enable == RS_TRUE) setAlphaBlending(true, src, dst);
  else if (b->blend_enable == RS_FALSE) setAlphaBlending(false, src, dst);
  // 4. cull
  if (b->cull == RS_CULL_NONE) cull = 0;
  else if (b->cull == RS_CULL_CW) cull = 2;
  else if (b->cull == RS_CULL_CCW) cull = 1;
  // 5. stencil mode
  switch (b->stencil_mode) {
    case RS_STENCIL:
    case RS_ZBUFFER:
      setColorMask(false, false, false, false);
      changerender = true;
      setAlphaBlending(true, 1, 2);
      setZBufferStencil(1, 1);
      setZBufferStencil(12, 258);
      break;
    // The drawing modes write colour again after a marking pass of the same
    // effect switched it off.
    case RS_RENDER:
      changerender = true;
      setColorMask(true, true, true, true);
      setAlphaBlending(false, 0, 0);
      setZBufferStencil(1, 1);
      setZBufferStencil(12, 258);
      break;
    case RS_BOTH:
      changerender = true;
      setColorMask(true, true, true, true);
      setZBufferStencil(1, 1);
      setZBufferStencil(1, 17);
      setZBufferStencil(12, 258);
      break;
    case RS_BOTHZ:
      changerender = true;
      setColorMask(true, true, true, true);
      setZBufferStencil(1, 1);
      setZBufferStencil(12, 258);
      break;
    case RS_TWOSIDED:
      changerender = true;
      setColorMask(false, false, false, false);
      setZBufferStencil(12, stencilshd == 1 ? 108 : 107);
      break;
    default: break;
  }
  // 6. stencil function
  if (b->stencil_func == RS_UNDEFINED) return;
  changerender = true;
  static const int kinds[] = {22, 23, 24, 25, 26, 258, 28, 29, 30, 31};
  if (b->stencil_func >= RS_STENCIL_FUNC_FIRST && b->stencil_func <= RS_STENCIL_FUNC_LAST)
    setZBufferStencil(12, kinds[b->stencil_func - RS_STENCIL_FUNC_FIRST]);
}

// ---------------------------------------------------------------------------
// Draw calls

GLuint METALRenderer::texture_of(int id) {
  // -1..-24 name the colour textures of the secondary targets; any other
  // negative id (such as -555, no texture) gets the default texture.
  if (id < 0) {
    if (id < -MTL_SECONDARY_TARGETS) return default_texture;
    const MTLTarget& t = secondary_target(-id - 1);
    return t.colour ? t.colour : default_texture;
  }
  const METALTexture* t = qor::slot(textures, id);
  return t && t->_texture ? t->_texture : default_texture;
}

void METALRenderer::bindTexture(int index, int id, bool vertex_stage) {
  if (index < 0 || index >= MTL_TEXTURE_STAGES) return;
  GLuint tex = texture_of(id);
  int unit = (vertex_stage ? 32 : 0) + 2 * index;
  glstate.texture(unit, tex);
  glstate.texture(unit + 1, tex);
}

void METALRenderer::bind_textures(MTLVertexBuffer* eff, bool vertex_textures) {
  for (ShaderParameter* p = eff->program->parameters; p; p = p->next) {
    if (p->sampler_slot < 0 || p->sampler_slot >= MTL_TEXTURE_STAGES) continue;
    if (p->kind == 4 && textures_id[p->sampler_slot] != p->texture_id) {
      bindTexture(p->sampler_slot, p->texture_id, false);
      textures_id[p->sampler_slot] = p->texture_id;
    } else if (p->kind == 5 && vertex_textures && textures_id_vs[p->sampler_slot] != p->texture_id) {
      bindTexture(p->sampler_slot, p->texture_id, true);
      textures_id_vs[p->sampler_slot] = p->texture_id;
    }
  }
}

void METALRenderer::upload_parameters(MTLVertexBuffer* eff, bool vertex_textures, bool cached) {
  for (ShaderParameter* p = eff->program->parameters; p; p = p->next) {
    switch (p->kind) {
      case 0: fx->setVector(*p); break;
      case 1: fx->setMatrix(*p); break;
      case 2: fx->setMatrixList(*p); break;
      case 3: fx->setVectorList(*p); break;
      case 4:
        if (!cached && p->sampler_slot >= 0 && p->sampler_slot < MTL_TEXTURE_STAGES) {
          bindTexture(p->sampler_slot, p->texture_id, false);
          textures_id[p->sampler_slot] = p->texture_id;
        }
        break;
      default: break;
    }
  }
  if (cached) bind_textures(eff, vertex_textures);
}

// The kept copy is reused only while the head is still in the copy's ring
// segment: one more write before the draw (the other constant area) then
// leaves it intact for that draw.
void METALRenderer::bind_uniform(int binding, const void* data, size_t size) {
  if (!size || size > constants_ring.segment() || !qor::in_range(binding, MTLGLState::kUniformBindings)) return;
  KeptConstants& kept = kept_constants[binding];
  const uint64_t seg = constants_ring.segment();
  const bool reuse = glstate.enabled && kept.valid && kept.bytes.size() == size &&
                     constants_ring.head <= (kept.at / seg + 1) * seg && memcmp(kept.bytes.data(), data, size) == 0;
  if (!reuse) {
    kept.at = constants_ring.write(data, size, size_t(ring_align));
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    kept.bytes.assign(bytes, bytes + size);
    kept.valid = true;
  }
  glstate.uniform_range(binding, constants_ring.buffer, GLintptr(constants_ring.offset(kept.at)), GLsizeiptr(size));
}

// The effect's constant areas: vertex constants at 1 (2 with morph streams),
// pixel constants at 0.
// The vertex constants sit where the pass's program reads them: buffer 2
// when it reads a second (morph) stream, else 1, whatever buffer it draws.
void METALRenderer::constants(int pass) {
  const bool morph = pass >= 0 && pass < MTL_MAX_PASSES && fx->input[pass].two_streams;
  bind_uniform(morph ? 2 : 1, fx->_vertexOffset.data(), fx->sizeVertexParameters);
  if (fx->sizeFragmentParameters) bind_uniform(0, fx->_fragmentOffset.data(), fx->sizeFragmentParameters);
}

bool METALRenderer::draw_kind(int kind) {
  if (!STARTED) return false;
  if (statelinetri != kind) vbeffprev = nullptr;
  statelinetri = kind;
  return true;
}

void METALRenderer::finish_draw(const MTLVertexBuffer* vb, MTLVertexBuffer* eff) {
  vbeffprev = eff;
  vbprev = vb;
  eff->dirty = 0;
}

namespace {
MTLEffect* effect_of(METALRenderer& r, const MTLVertexBuffer* eff) {
  if (!eff->program) return nullptr;
  MTLEffect* const* e = qor::slot(r.effectsstack, eff->effect_slot);
  return e ? r.linked_effect(*e) : nullptr;
}
bool slot_has_data(const METALRenderer& r, int slot) {
  return qor::slot_value(r.MTL_Buffers, slot, 0u) != 0 || qor::slot_value(r.MTL_BufferStream, slot, int64_t(-1)) >= 0;
}
bool has_vertices(const METALRenderer& r, const MTLVertexBuffer* vb) {
  if (vb->morph_count > 0) return vb->morph_slots && slot_has_data(r, vb->morph_slots[0]);
  return slot_has_data(r, vb->slot_vertex);
}
}  // namespace

void METALRenderer::primitiveLinesList(const MTLVertexBuffer* vb, MTLVertexBuffer* eff) {
  if (!vb || !eff || !draw_kind(-1)) return;
  if (eff->program) RenderState(&eff->program->states[0]);
  MTLEffect* e = effect_of(*this, eff);
  if (!e) return;
  bool differs = eff != vbeffprev;
  if (differs) fx = e;
  blend_descriptor(false);
  if (differs || !_pipelineState) set_pipeline(0);
  if (eff->dirty || differs) upload_parameters(eff, false, false);
  depth_stencil_state();
  apply_pipeline(*_pipelineState);
  if (!has_vertices(*this, vb) || !vertex_inputs(vb, 0, 0, vb->vertex_count, false)) return;
  constants(0);
  if (vb->vertex_count > 0) {
    draws_sent++;
    glDrawArrays(GL_LINES, 0, vb->vertex_count);
  }
  finish_draw(vb, eff);
}

void METALRenderer::primitiveTrianglesList(const MTLVertexBuffer* vb, MTLVertexBuffer* eff) {
  if (!vb || !eff || !draw_kind(2)) return;
  MTLProgram* prog = eff->program;
  if (prog && (eff != vbeffprev || BlendChange || prog->states[0].stencil_mode == 666))
    RenderState(&prog->states[0]);
  MTLEffect* e = effect_of(*this, eff);
  if (!e) return;
  fx = e;
  blend_descriptor(true);
  bool differs = eff != vbeffprev;
  if (differs || !_pipelineState) set_pipeline(0);
  // Constants live in the binding points until another effect replaces
  // them, so a different effect buffer sends its own again.
  bool send = eff->dirty || differs;
  if (send) upload_parameters(eff, false, true);
  else bind_textures(eff, false);
  depth_stencil_state();
  raster_state();
  apply_pipeline(*_pipelineState);
  int count = vb->index_count < vb->index_capacity ? vb->index_count : vb->index_capacity;
  if (!has_vertices(*this, vb) || !vertex_inputs(vb, 0, 0, count, true)) return;
  if (send) constants(0);
  if (count > 0) {
    draws_sent++;
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, reinterpret_cast<const void*>(index_base));
  }
  finish_draw(vb, eff);
}

void METALRenderer::ranged_draw(const MTLVertexBuffer* vb, MTLVertexBuffer* eff, int start, int end,
                                int pass, GLenum mode) {
  if (!vb || !eff || !draw_kind(1)) return;
  MTLProgram* prog = eff->program;
  if (!prog || pass < 0 || pass >= MTL_MAX_PASSES) return;
  if (eff != vbeffprev || pass > 0 || BlendChange) RenderState(&prog->states[pass]);
  if (changerender) {
    vbeffprev = nullptr;
    changerender = false;
  }
  MTLEffect* e = effect_of(*this, eff);
  if (!e || pass >= e->npass) return;
  fx = e;
  blend_descriptor(true);
  bool differs = eff != vbeffprev;
  // Each pass draws with its own functions.
  if (differs || pass > 0 || !_pipelineState) set_pipeline(pass);
  bool send = eff->dirty || differs;
  bool vertex_textures = mode == GL_TRIANGLES;
  if (send) upload_parameters(eff, vertex_textures, true);
  else bind_textures(eff, vertex_textures);
  depth_stencil_state();
  raster_state();
  apply_pipeline(*_pipelineState);
  if (!has_vertices(*this, vb) || !vertex_inputs(vb, pass, start, end - start, true)) return;
  if (vb != vbprev || send) constants(pass);
  if (start >= 0 && end > start && end <= vb->index_capacity) {
    draws_sent++;
    glDrawElements(mode, end - start, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(index_base + uintptr_t(start) * 4));
  }
  finish_draw(vb, eff);
}

void METALRenderer::primitiveTrianglesListMulti(const MTLVertexBuffer* vb, MTLVertexBuffer* eff,
                                                int start, int end, int pass) {
  ranged_draw(vb, eff, start, end, pass, GL_TRIANGLES);
}

void METALRenderer::primitiveTrianglesListMultiStrip(const MTLVertexBuffer* vb, MTLVertexBuffer* eff,
                                                     int start, int end, int pass) {
  ranged_draw(vb, eff, start, end, pass, GL_TRIANGLE_STRIP);
}
