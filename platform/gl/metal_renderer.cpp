// Frame cycle, render targets, clears and read-back of the GPU back end.
#include "platform/gl/metal_renderer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

METALRenderer* kernelMETALRender = nullptr;
float MTLClear_Color_R = 0, MTLClear_Color_G = 0, MTLClear_Color_B = 0, MTLClear_Color_A = 0;
int MTL_primary_x = 0, MTL_primary_y = 0;

namespace {
// The driver keeps the whole ring resident. A frame streams little (the
// demo some tens of KB: refilled batches, posed edges); an upload larger
// than a quarter of the ring makes its own buffer instead. The demo's draws
// write some 450 KB of constants a frame: a quarter of the constants ring
// holds two frames of them, so a segment entered waits on a fence some six
// frames old.
constexpr size_t kStreamSize = 8u << 20, kConstantsSize = 4u << 20;
constexpr int kFenceWaitSeconds = 5;
}  // namespace

// ---------------------------------------------------------------------------
// Stream ring

bool MTLStreamRing::create(size_t bytes) {
  release();
  const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
  glCreateBuffers(1, &buffer);
  glNamedBufferStorage(buffer, GLsizeiptr(bytes), nullptr, flags);
  memory = static_cast<uint8_t*>(glMapNamedBufferRange(buffer, 0, GLsizeiptr(bytes), flags));
  size = memory ? bytes : 0;
  head = 0;
  return memory != nullptr;
}

bool METALRenderer::stream_ready() {
  if (stream.memory) return true;
  if (stream_refused) return false;
  stream_refused = !stream.create(kStreamSize);
  if (stream_refused) stream.release();
  return !stream_refused;
}

void MTLStreamRing::release() {
  for (GLsync& f : fences) {
    if (f) glDeleteSync(f);
    f = nullptr;
  }
  if (buffer) {
    if (memory) glUnmapNamedBuffer(buffer);
    glDeleteBuffers(1, &buffer);
  }
  buffer = 0;
  memory = nullptr;
  size = 0;
  head = 0;
}

// Moving on from segment `from` to segment `to` (absolute numbers): each
// segment left gets a fence; a segment entered waits for the fence of the
// segment left three segments earlier, which follows every draw that may
// read the data a lap ago in the segment entered (see intact()).
void MTLStreamRing::enter(uint64_t from, uint64_t to) {
  for (uint64_t s = from + 1; s <= to; s++) {
    GLsync& left = fences[(s - 1) % kSegments];
    if (left) glDeleteSync(left);
    left = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    GLsync& due = fences[(s + 1) % kSegments];
    if (!due) continue;
    // A lost context never signals: after kFenceWaitSeconds the ring goes on
    // (at worst a draw still in flight reads newer data) instead of hanging.
    int waited = 0;
    while (glClientWaitSync(due, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000) == GL_TIMEOUT_EXPIRED) {
      if (++waited >= kFenceWaitSeconds) {
        std::fprintf(stderr, "GPU back end: a stream fence did not signal in %d s\n", kFenceWaitSeconds);
        break;
      }
    }
    glDeleteSync(due);
    due = nullptr;
  }
}

uint64_t MTLStreamRing::write(const void* bytes, size_t n, size_t align) {
  uint64_t at = (head + align - 1) / align * align;
  if (at % size + n > size) at = (at / size + 1) * size;  // no room before the end: start a lap
  const uint64_t seg = segment();
  const uint64_t open = head ? (head - 1) / seg : 0;
  enter(open, (at + (n ? n - 1 : 0)) / seg);
  memcpy(memory + offset(at), bytes, n);
  head = at + n;
  return at;
}

// ---------------------------------------------------------------------------
// Targets

bool MTLTarget::create(int w, int h) {
  if (w <= 0 || h <= 0) return false;
  width = w;
  height = h;
  glCreateTextures(GL_TEXTURE_2D, 1, &colour);
  glTextureStorage2D(colour, 1, GL_RGBA8, w, h);
  glCreateTextures(GL_TEXTURE_2D, 1, &depth);
  glTextureStorage2D(depth, 1, GL_DEPTH32F_STENCIL8, w, h);
  glCreateFramebuffers(1, &fbo);
  glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, colour, 0);
  glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, depth, 0);
  return glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void MTLTarget::release() {
  // GL unbinds deleted textures and reuses their names.
  if (kernelMETALRender) {
    kernelMETALRender->glstate.forget_name(colour);
    kernelMETALRender->glstate.forget_name(depth);
  }
  if (fbo) glDeleteFramebuffers(1, &fbo);
  if (colour) glDeleteTextures(1, &colour);
  if (depth) glDeleteTextures(1, &depth);
  fbo = colour = depth = 0;
  width = height = 0;
}

void AppMETALView::retinaStuff() {
  int w = 0, h = 0;
  context->drawable_size(w, h);
  float scale = context->backing_scale();
  // The drawable has one pixel per point unless retina asks for the backing scale.
  if (!(kernelMETALRender && kernelMETALRender->retina > 1.5f) && scale > 0) {
    w = int(w / scale);
    h = int(h / scale);
  }
  if (w != drawable.width || h != drawable.height || !drawable.fbo) {
    drawable.release();
    if (!drawable.create(w, h)) fprintf(stderr, ">> ERROR: Failed to get a drawable!\n");
  }
  _layerSizeDidUpdate = false;
}

// ---------------------------------------------------------------------------
// Creation

METALRenderer::METALRenderer() {
  kernelMETALRender = this;
  for (int i = 0; i < MTL_SECONDARY_TARGETS; i++) secondaryW[i] = secondaryH[i] = -1;
  for (int64_t& s : MTL_BufferStream) s = -1;
  reset_texture_ids();
  setZBufferStencil(1, 1);
  setZBufferStencil(12, 265);
}

METALRenderer::~METALRenderer() {
  for (int i = 0; i < MTL_EFFECT_SLOTS; i++) releaseEffect(i);
  for (METALTexture& t : textures) t.release();
  for (int i = 0; i < MTL_BUFFER_SLOTS; i++)
    if (MTL_Buffers[i]) glDeleteBuffers(1, &MTL_Buffers[i]);
  for (int i = 0; i < MTL_BUFFER_SLOTS; i++) input_data_changed(i, 0);
  for (uint8_t*& kept : MTL_BufferKept) {
    free(kept);
    kept = nullptr;
  }
  for (int i = 0; i < nMTL_BuffersforRelease; i++) glDeleteBuffers(1, &MTL_BuffersforRelease[i]);
  for (MTLTarget& t : secondary) t.release();
  stream.release();
  constants_ring.release();
  if (samplerlinear) glDeleteSamplers(1, &samplerlinear);
  if (samplerpoint) glDeleteSamplers(1, &samplerpoint);
  if (default_texture) glDeleteTextures(1, &default_texture);
  if (vao) glDeleteVertexArrays(1, &vao);
  if (_view) _view->drawable.release();
  if (kernelMETALRender == this) kernelMETALRender = nullptr;
}

bool METALRenderer::configure(AppMETALView* view) {
  _view = view;
  STARTED = false;
  BlendChange = false;
  nMTL_BuffersforRelease = 0;
  vbeffprev = nullptr;
  writeColor = true;
  changedepth = changerender = true;
  oldSrcBlend = oldDstBlend = -1;
  _rendertarget = -1;
  if (!view || !view->context || !view->context->make_current()) return false;
  // A new context holds GL's defaults, not what an earlier one was sent.
  glstate.forget();
  for (KeptConstants& k : kept_constants) k.valid = false;
  // Metal's conventions: row 0 at the top, clip depth 0..1, clockwise fronts.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  glFrontFace(GL_CW);
  glEnable(GL_SCISSOR_TEST);
  glEnable(GL_PROGRAM_POINT_SIZE);
  glDepthRangef(0.0f, 1.0f);
  glCreateVertexArrays(1, &vao);
  glstate.vertex_array(vao);
  if (!samplerlinear) {
    glCreateSamplers(1, &samplerlinear);
    glSamplerParameteri(samplerlinear, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(samplerlinear, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The point sampler reads the nearest texel of level 0: effects select it
    // for Point filters, level-0 reads and the texel-centred gathers.
    glCreateSamplers(1, &samplerpoint);
    glSamplerParameteri(samplerpoint, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(samplerpoint, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (GLuint s : {samplerlinear, samplerpoint}) {
      glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GL_REPEAT);
    }
  }
  const uint8_t white[4] = {255, 255, 255, 255};
  glCreateTextures(GL_TEXTURE_2D, 1, &default_texture);
  glTextureStorage2D(default_texture, 1, GL_RGBA8, 1, 1);
  glTextureSubImage2D(default_texture, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &ring_align);
  glGetIntegerv(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, &storage_align);
  const bool streams = constants_ring.create(kConstantsSize);
  view->setFrameSize();
  view->fit();
  bind_samplers();
  return streams && view->drawable.fbo != 0;
}

// ---------------------------------------------------------------------------
// Frame cycle

void METALRenderer::reset_texture_ids() {
  for (int i = 0; i < MTL_TEXTURE_STAGES; i++) textures_id[i] = textures_id_vs[i] = RS_UNKNOWN;
}

MTLTarget& METALRenderer::current_target() {
  if (_rendertarget >= 0 && _rendertarget < MTL_SECONDARY_TARGETS && secondary_target(_rendertarget).fbo)
    return secondary[_rendertarget];
  return _view->drawable;
}

void METALRenderer::bind_samplers() {
  for (int i = 0; i < MTL_TEXTURE_STAGES; i++) {
    glstate.sampler(2 * i, samplerlinear);
    glstate.sampler(2 * i + 1, samplerpoint);
    glstate.sampler(32 + 2 * i, samplerlinear);
    glstate.sampler(32 + 2 * i + 1, samplerpoint);
  }
}

// A new encoder: the target's framebuffer with Metal's defaults (whole-target
// viewport and scissor, no depth bias, filled triangles, reference 0). The
// depth-stencil state is sent again at the next draw.
void METALRenderer::open_encoder() {
  MTLTarget& t = current_target();
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glstate.viewport(0, 0, t.width, t.height);
  glstate.scissor(0, 0, t.width, t.height);
  glstate.polygon_offset(0.0f);
  glstate.polygon_mode(GL_FILL);
  stencil_ref = 0;
  changedepth = true;
  zbufferstate = -1;
}

bool METALRenderer::begin() {
  if (STARTED) return true;
  // Others may have used the context since the last frame (the window's
  // present, a program drawing beside the engine): GL's state is unknown.
  glstate.forget();
  stencil_zero_target = nullptr;
  reset_texture_ids();
  statelinetri = 0;
  _view->fit();
  _rendertarget = -1;
  open_encoder();
  vbeffprev = nullptr;
  BlendChange = true;
  STARTED = true;
  return true;
}

void METALRenderer::end() { STARTED = false; }

void METALRenderer::flipdoublebuffer() {
  STARTED = false;
  stencil_zero_target = nullptr;
  reset_texture_ids();
  _view->context->present(_view->drawable.fbo, _view->drawable.width, _view->drawable.height);
  // GL keeps a deleted buffer alive while queued commands still read it, so
  // the buffers replaced during the frame go now that the frame is submitted.
  for (int i = 0; i < nMTL_BuffersforRelease; i++) glDeleteBuffers(1, &MTL_BuffersforRelease[i]);
  nMTL_BuffersforRelease = 0;
}

void METALRenderer::finish() {
  STARTED = false;
  reset_texture_ids();
  glFlush();
}

void METALRenderer::setSecondary(int n) {
  if (!STARTED || n < 0 || n >= MTL_SECONDARY_TARGETS) return;
  vbeffprev = nullptr;
  reset_texture_ids();
  if (_rendertarget != n) {
    _rendertarget = n;
    open_encoder();
  }
  bind_samplers();
}

void METALRenderer::setPrimary() {
  if (!STARTED) return;
  vbeffprev = nullptr;
  reset_texture_ids();
  if (_rendertarget >= 0) {
    _rendertarget = -1;
    open_encoder();
    bind_samplers();
  }
}

void METALRenderer::setupRenderPassDescriptorForSecondary(int n, int w, int h) {
  if (n < 0 || n >= MTL_SECONDARY_TARGETS) return;
  secondaryW[n] = w;
  secondaryH[n] = h;
  // An existing or pending target keeps its size whatever the size asked.
  if (!secondary[n].fbo && pendingW[n] <= 0) {
    pendingW[n] = w;
    pendingH[n] = h;
  }
}

MTLTarget& METALRenderer::secondary_target(int n) {
  MTLTarget& t = secondary[n];
  if (t.fbo || pendingW[n] <= 0) return t;
  const int w = pendingW[n], h = pendingH[n];
  pendingW[n] = pendingH[n] = 0;
  if (stencil_zero_target == &t) stencil_zero_target = nullptr;
  if (!t.create(w, h)) {
    fprintf(stderr, ">> ERROR: render target %d of %d x %d cannot be made\n", n, w, h);
    t.release();
  }
  return t;
}

void METALRenderer::cleanRenderPassDescriptorForSecondary(int n) {
  if (n < 0 || n >= MTL_SECONDARY_TARGETS) return;
  if (stencil_zero_target == &secondary[n]) stencil_zero_target = nullptr;
  secondaryW[n] = secondaryH[n] = -1;
  pendingW[n] = pendingH[n] = 0;
  if (STARTED && _rendertarget == n) {
    secondary[n].release();
    open_encoder();  // falls back on the screen until a target is chosen
    return;
  }
  secondary[n].release();
}

// Clears are load actions: they ignore the scissor and the write masks.
// The masks are left full: the next draw sends its own (the new encoder
// sends the depth-stencil state again, and each draw its colour mask).
void METALRenderer::load_action(bool colour, bool depth, bool stencil) {
  if (!STARTED) return;
  reset_texture_ids();
  open_encoder();
  bind_samplers();
  glDisable(GL_SCISSOR_TEST);
  GLbitfield bits = 0;
  if (colour) {
    glstate.colour_mask(true);
    glClearColor(MTLClear_Color_R, MTLClear_Color_G, MTLClear_Color_B, MTLClear_Color_A);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (depth) {
    glstate.depth_mask(true);
    glClearDepth(1.0);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  const MTLTarget& target = current_target();
  const bool zero = stencil_zero_target == &target && stencil_zero_fbo == target.fbo && stencil_zero_at == draws_sent;
  if (stencil && (colour || depth || !zero)) {
    glstate.stencil_mask(0, 0xFF);
    glstate.stencil_mask(1, 0xFF);
    glClearStencil(0);
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  if (bits) glClear(bits);
  if (stencil) {
    stencil_zero_target = &target;
    stencil_zero_fbo = target.fbo;
    stencil_zero_at = draws_sent;
  }
  glEnable(GL_SCISSOR_TEST);
}

void METALRenderer::clearVideoAndZbuffer() { load_action(true, true, true); }
void METALRenderer::clearZBuffer() { load_action(false, true, false); }
void METALRenderer::clearStencil() { load_action(false, false, true); }

void METALRenderer::setViewport(float x1, float y1, float x2, float y2) {
  if (!STARTED) return;
  glstate.viewport(GLint(x1), GLint(y1), GLsizei(x2 - x1), GLsizei(y2 - y1));
}

void METALRenderer::setScissor(float x1, float y1, float x2, float y2) {
  if (!STARTED) return;
  // Truncation to unsigned as Metal's rectangle; negative sizes give nothing.
  auto u = [](float v) { return v > 0 ? GLint(uint32_t(v)) : 0; };
  GLint w = u(x2 - x1), h = u(y2 - y1);
  glstate.scissor(u(x1), u(y1), w, h);
}

// ---------------------------------------------------------------------------
// Read-back: RGBA, top row first (row 0 of the framebuffer is the top row).

void METALRenderer::read_target_into(const MTLTarget& t, uint8_t* block) {
  GLint previous = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE, block);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, previous);
}

uint8_t* METALRenderer::read_target(const MTLTarget& t) {
  if (!t.fbo) return nullptr;
  size_t size = size_t(t.width) * size_t(t.height) * 4;
  uint8_t* block = static_cast<uint8_t*>(malloc(size));
  if (!block) return nullptr;
  read_target_into(t, block);
  return block;
}

uint8_t* METALRenderer::getRAWScreen() {
  MTL_primary_x = _view->drawable.width;
  MTL_primary_y = _view->drawable.height;
  return read_target(_view->drawable);
}

uint8_t* METALRenderer::getRAWSecondary(int n) {
  if (n < 0 || n >= MTL_SECONDARY_TARGETS) return nullptr;
  uint8_t* block = read_target(secondary_target(n));
  // Drawing goes on on the screen; the current-target index stays.
  if (STARTED) {
    int keep = _rendertarget;
    _rendertarget = -1;
    open_encoder();
    _rendertarget = keep;
    bind_samplers();
  }
  return block;
}

uint8_t* METALRenderer::getRAWTexture(int handle, int level, int* width, int* height) {
  if (handle < 0 || handle >= MTL_TEXTURE_SLOTS || level < 0) return nullptr;
  const GLuint tex = textures[handle]._texture;
  if (!tex) return nullptr;
  GLint levels = 0, w = 0, h = 0;
  glGetTextureParameteriv(tex, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
  if (level >= levels) return nullptr;
  glGetTextureLevelParameteriv(tex, level, GL_TEXTURE_WIDTH, &w);
  glGetTextureLevelParameteriv(tex, level, GL_TEXTURE_HEIGHT, &h);
  const size_t size = size_t(w) * size_t(h) * 4;
  uint8_t* block = size ? static_cast<uint8_t*>(malloc(size)) : nullptr;
  if (!block) return nullptr;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTextureImage(tex, level, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(size), block);
  if (width) *width = w;
  if (height) *height = h;
  return block;
}

bool METALRenderer::readSecondaryInto(int n, std::vector<uint8_t>& into, int* width, int* height) {
  if (n < 0 || n >= MTL_SECONDARY_TARGETS) return false;
  const MTLTarget& t = secondary_target(n);
  if (!t.fbo || t.width <= 0 || t.height <= 0) return false;
  into.resize(size_t(t.width) * size_t(t.height) * 4);
  read_target_into(t, into.data());
  *width = t.width;
  *height = t.height;
  return true;
}

bool METALRenderer::readTextureInto(int handle, std::vector<uint8_t>& into, int* width, int* height) {
  if (handle < 0 || handle >= MTL_TEXTURE_SLOTS) return false;
  const GLuint tex = textures[handle]._texture;
  if (!tex) return false;
  GLint w = 0, h = 0;
  glGetTextureLevelParameteriv(tex, 0, GL_TEXTURE_WIDTH, &w);
  glGetTextureLevelParameteriv(tex, 0, GL_TEXTURE_HEIGHT, &h);
  if (w <= 0 || h <= 0) return false;
  const size_t size = size_t(w) * size_t(h) * 4;
  into.resize(size);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTextureImage(tex, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(size), into.data());
  *width = w;
  *height = h;
  return true;
}

uint8_t* METALRenderer::getRAWSecondaryFast(int n) {
  if (n < 0 || n >= MTL_SECONDARY_TARGETS) return nullptr;
  zbufferstate = -1;
  return read_target(secondary_target(n));
}
