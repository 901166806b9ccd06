#include "platform/gl/mtl_bridge.h"

#include <cstdlib>

#include "platform/gl/metal_renderer.h"
#include "platform/gl/mtl_link.h"

// Every entry works without a back end: the player runs on when GL fails,
// and so does every other caller. Calls then do nothing and answer their
// failure value (false, -1, 0 or null).
namespace {
AppMETALView* view = nullptr;
}  // namespace

#define BACK_END_OR(failure)                     \
  METALRenderer* be = kernelMETALRender;         \
  if (!be) return failure

bool MTLCreateRenderer(GLContext* context) {
  MTLDestroyRenderer();
  if (!context) return false;
  view = new AppMETALView;
  view->context = context;
  new METALRenderer;  // sets kernelMETALRender
  if (!kernelMETALRender->configure(view)) {
    MTLDestroyRenderer();
    return false;
  }
  kernelMETALRender->reshape(view);
  return true;
}

void MTLDestroyRenderer() {
  delete kernelMETALRender;
  delete view;
  view = nullptr;
}

bool MTLHasRenderer() { return kernelMETALRender != nullptr; }

void MTLViewSizeChanged() {
  if (view) view->setFrameSize();
}

int MTLGetScreenX() { return view ? view->drawable.width : 0; }
int MTLGetScreenY() { return view ? view->drawable.height : 0; }

void MTLActiveRetina(float r) {
  BACK_END_OR();
  be->retina = r;
  view->retinaStuff();
}

void MTLZBias(int n) {
  BACK_END_OR();
  be->setZBias(n);
}

void MTLFillMode(int mode) {
  BACK_END_OR();
  be->setFillMode(mode);
}

void MTLSetViewport(float x1, float y1, float x2, float y2) {
  BACK_END_OR();
  be->setViewport(x1, y1, x2, y2);
  be->setScissor(x1, y1, x2, y2);
}

void MTLSetScissor(float x1, float y1, float x2, float y2) {
  BACK_END_OR();
  be->setScissor(x1, y1, x2, y2);
}

void MTLClearVideoAndZbuffer(float r, float g, float b) { MTLClearVideoAndZbuffer(r, g, b, 0.0f); }

void MTLClearVideoAndZbuffer(float r, float g, float b, float a) {
  MTLClear_Color_R = r;
  MTLClear_Color_G = g;
  MTLClear_Color_B = b;
  MTLClear_Color_A = a;
  BACK_END_OR();
  be->clearVideoAndZbuffer();
}

void MTLClearZBuffer() {
  MTLClear_Color_R = MTLClear_Color_G = MTLClear_Color_B = MTLClear_Color_A = 0.0f;
  BACK_END_OR();
  be->clearZBuffer();
}

void MTLClearStencil() {
  BACK_END_OR();
  be->clearStencil();
}

void MTLDrawPrimitives(MTLVertexBuffer* vb, MTLVertexBuffer* eff) {
  BACK_END_OR();
  be->primitiveTrianglesList(vb, eff);
}

void MTLDrawPrimitivesRangePass(int pass, MTLVertexBuffer* vb, int, int, int start, int end,
                                MTLVertexBuffer* eff) {
  BACK_END_OR();
  be->primitiveTrianglesListMulti(vb, eff, start, end, pass);
}

void MTLDrawPrimitivesRangePassStrip(int pass, MTLVertexBuffer* vb, int, int, int start, int end,
                                     MTLVertexBuffer* eff) {
  BACK_END_OR();
  be->primitiveTrianglesListMultiStrip(vb, eff, start, end, pass);
}

void MTLDrawPrimitivesLines(MTLVertexBuffer* vb, MTLVertexBuffer* eff) {
  BACK_END_OR();
  be->primitiveLinesList(vb, eff);
}

void MTLSetRenderTarget(int id) {
  BACK_END_OR();
  int n = id - MTL_FIRST_SECONDARY_ID;
  if (n >= 0 && n < MTL_SECONDARY_TARGETS) be->setSecondary(n);
  else be->setPrimary();
}

bool MTLBegin() {
  BACK_END_OR(false);
  return be->begin();
}

void MTLEnd() {
  BACK_END_OR();
  be->end();
}

void MTLFlipDoubleBuffer() {
  BACK_END_OR();
  be->flipdoublebuffer();
}

void MTLFinish() {
  BACK_END_OR();
  be->finish();
}

void MTLSetTexture(int index, int handle) {
  BACK_END_OR();
  if (be->STARTED) be->bindTexture(index, handle, false);
}

void MTLSetupRenderToTexture(int target, int width, int height) {
  BACK_END_OR();
  be->setupRenderPassDescriptorForSecondary(target, width, height);
  be->setupRenderPassDescriptorForSecondaryClear(target);
}

void MTLCleanRenderToTexture(int target) {
  BACK_END_OR();
  be->cleanRenderPassDescriptorForSecondary(target);
}

void MTLUpdateTexture(int handle, int x, int y, int width, int height, const uint8_t* rgba) {
  BACK_END_OR();
  be->modifyTexture(handle, rgba, x, y, width, height);
}

int MTLAddTextureMipMap(const uint8_t* rgba, int width, int height, int levels) {
  BACK_END_OR(-1);
  return be->newTextureMipMap(rgba, width, height, levels);
}

int MTLAddTexture(const uint8_t* rgba, int width, int height) {
  BACK_END_OR(-1);
  return be->newTexture(rgba, width, height);
}

void MTLFreeTexture(int handle) {
  BACK_END_OR();
  be->deleteTexture(handle);
}

void MTLSetCull(int mode) {
  BACK_END_OR();
  be->cull_calls++;
  if (mode == 0) be->setCullMode(0);
  else if (mode == 4) be->setCullMode(1);
  else if (mode == 5) be->setCullMode(2);
}

void MTLSetZBufferStencil(int type, int kind) {
  BACK_END_OR();
  be->depth_stencil_calls++;
  be->setZBufferStencil(type, kind);
}

void MTLCreateBuffer(MTLVertexBuffer* vb) {
  BACK_END_OR();
  be->bufferInit(vb);
}

void MTLUpdateIndexBuffer(MTLVertexBuffer* vb) {
  BACK_END_OR();
  be->bufferIBUpdate(vb);
}

void MTLUpdateVertexBuffer(MTLVertexBuffer* vb) {
  BACK_END_OR();
  be->bufferVBUpdate(vb);
}

void MTLPackRecordBlock(MTLVertexBuffer* vb) {
  BACK_END_OR();
  be->packRecordBlock(vb);
}

void MTLUpdateStreamVertexBuffer(MTLVertexBuffer* vb, int stream) {
  BACK_END_OR();
  be->bufferVBStreamUpdate(vb, stream);
}

void MTLFreeBuffer(MTLVertexBuffer* vb) {
  BACK_END_OR();
  if (!vb) return;
  be->bufferKill(vb);
  if (vb->effect_slot >= 0 && !vb->shares_program) be->releaseEffect(vb->effect_slot);
}

void MTLSetAlphaBlending(bool on, int src, int dst) {
  BACK_END_OR();
  be->blend_calls++;
  be->setAlphaBlending(on, src, dst);
}

void MTLColorMask(bool r, bool g, bool b, bool a) {
  BACK_END_OR();
  be->setColorMask(r, g, b, a);
}

int MTLSetProgramVertexBuffer(MTLVertexBuffer* vb) {
  BACK_END_OR(-1);
  if (!vb) return -1;
  return be->createEffect(vb->program);
}

int MTLSetProgramVertexBufferLinkedAtFirstDraw(MTLVertexBuffer* vb) {
  BACK_END_OR(-1);
  if (!vb) return -1;
  return be->createEffect(vb->program, true);
}

bool MTLLinkEffect(int slot) {
  BACK_END_OR(true);
  if (slot < 0 || slot >= MTL_EFFECT_SLOTS || !be->effectsstack[slot]) return true;
  return be->linked_effect(be->effectsstack[slot]) != nullptr;
}

void MTLFreeProgramVertexBuffer(MTLVertexBuffer* vb) {
  if (!vb) return;
  METALRenderer* be = kernelMETALRender;
  if (be && vb->effect_slot >= 0 && !vb->shares_program) be->releaseEffect(vb->effect_slot);
  vb->effect_slot = -1;
}

void MTLSetAlgo(int method) {
  BACK_END_OR();
  be->stencilshd = method;
}

uint8_t* MTLGetRawScreen() {
  BACK_END_OR(nullptr);
  return be->getRAWScreen();
}

uint8_t* MTLGetRawSecondary(int target) {
  BACK_END_OR(nullptr);
  return be->getRAWSecondary(target);
}

uint8_t* MTLGetRawSecondaryFast(int target) {
  BACK_END_OR(nullptr);
  return be->getRAWSecondaryFast(target);
}

uint8_t* MTLGetRawTexture(int handle, int level, int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  BACK_END_OR(nullptr);
  return be->getRAWTexture(handle, level, width, height);
}

bool MTLReadRawTexture(int handle, std::vector<uint8_t>& into, int* width, int* height) {
  *width = *height = 0;
  BACK_END_OR(false);
  return be->readTextureInto(handle, into, width, height);
}

bool MTLReadRawSecondary(int target, std::vector<uint8_t>& into, int* width, int* height) {
  *width = *height = 0;
  BACK_END_OR(false);
  return be->readSecondaryInto(target, into, width, height);
}

bool MTLGetDrawingState(MTLDrawingState* out) {
  if (!out) return false;
  *out = MTLDrawingState{};
  BACK_END_OR(false);
  out->blend = be->BlendEnable;
  out->src_blend = be->SrcBlend;
  out->dst_blend = be->DstBlend;
  out->cull = be->cull;
  out->depth_mode = be->zbufferstate;
  out->depth_compare = be->tmpcomparefn;
  out->stencil_shadow = be->stencilshd;
  out->colour_write = be->writeColor;
  out->render_target = be->_rendertarget;
  out->blend_calls = be->blend_calls;
  out->cull_calls = be->cull_calls;
  out->depth_stencil_calls = be->depth_stencil_calls;
  return true;
}

bool MTLEffectLoaded(int slot) {
  BACK_END_OR(false);
  return slot >= 0 && slot < MTL_EFFECT_SLOTS && be->effectsstack[slot] != nullptr;
}

const char* MTLLastError() {
  BACK_END_OR("");
  return be->last_error;
}

uint32_t MTLTextureName(int id) {
  BACK_END_OR(0);
  return be->texture_of(id);
}

uint32_t MTLDefaultTextureName() {
  BACK_END_OR(0);
  return be->default_texture;
}

uint32_t MTLTargetTextureName(int target) {
  BACK_END_OR(0);
  if (target < 0 || target >= MTL_SECONDARY_TARGETS) return 0;
  return be->secondary_target(target).colour;
}
