#include "platform/gl/mtl_bridge.h"

#include "platform/gl/metal_renderer.h"

namespace {
AppMETALView* view = nullptr;
METALRenderer& R() { return *kernelMETALRender; }
constexpr int kFirstSecondaryId = 50038;
}  // namespace

bool MTLCreateRenderer(GLContext* context) {
  MTLDestroyRenderer();
  view = new AppMETALView;
  view->context = context;
  new METALRenderer;  // sets kernelMETALRender
  if (!R().configure(view)) {
    MTLDestroyRenderer();
    return false;
  }
  R().reshape(view);
  return true;
}

void MTLDestroyRenderer() {
  delete kernelMETALRender;
  delete view;
  view = nullptr;
}

void MTLViewSizeChanged() {
  if (view) view->setFrameSize();
}

int MTLGetScreenX() { return view ? view->drawable.width : 0; }
int MTLGetScreenY() { return view ? view->drawable.height : 0; }

void MTLActiveRetina(float r) {
  R().retina = r;
  view->retinaStuff();
}

void MTLZBias(int n) { R().setZBias(n); }
void MTLFillMode(int mode) { R().setFillMode(mode); }

void MTLSetViewport(float x1, float y1, float x2, float y2) {
  R().setViewport(x1, y1, x2, y2);
  R().setScissor(x1, y1, x2, y2);
}

void MTLSetScissor(float x1, float y1, float x2, float y2) { R().setScissor(x1, y1, x2, y2); }

void MTLClearVideoAndZbuffer(float r, float g, float b) { MTLClearVideoAndZbuffer(r, g, b, 0.0f); }

void MTLClearVideoAndZbuffer(float r, float g, float b, float a) {
  MTLClear_Color_R = r;
  MTLClear_Color_G = g;
  MTLClear_Color_B = b;
  MTLClear_Color_A = a;
  R().clearVideoAndZbuffer();
}

void MTLClearZBuffer() {
  MTLClear_Color_R = MTLClear_Color_G = MTLClear_Color_B = MTLClear_Color_A = 0.0f;
  R().clearZBuffer();
}

void MTLClearStencil() { R().clearStencil(); }

void MTLDrawPrimitives(MTLVertexBuffer* vb, MTLVertexBuffer* eff) { R().primitiveTrianglesList(vb, eff); }

void MTLDrawPrimitivesRangePass(int pass, MTLVertexBuffer* vb, int, int, int start, int end,
                                MTLVertexBuffer* eff) {
  R().primitiveTrianglesListMulti(vb, eff, start, end, pass);
}

void MTLDrawPrimitivesRangePassStrip(int pass, MTLVertexBuffer* vb, int, int, int start, int end,
                                     MTLVertexBuffer* eff) {
  R().primitiveTrianglesListMultiStrip(vb, eff, start, end, pass);
}

void MTLDrawPrimitivesLines(MTLVertexBuffer* vb, MTLVertexBuffer* eff) { R().primitiveLinesList(vb, eff); }

void MTLSetRenderTarget(int id) {
  int n = id - kFirstSecondaryId;
  if (n >= 0 && n < MTL_SECONDARY_TARGETS) R().setSecondary(n);
  else R().setPrimary();
}

bool MTLBegin() { return R().begin(); }
void MTLEnd() { R().end(); }
void MTLFlipDoubleBuffer() { R().flipdoublebuffer(); }
void MTLFinish() { R().finish(); }

void MTLSetTexture(int index, int handle) {
  if (R().STARTED) R().bindTexture(index, handle, false);
}

void MTLSetupRenderToTexture(int target, int width, int height) {
  R().setupRenderPassDescriptorForSecondary(target, width, height);
  R().setupRenderPassDescriptorForSecondaryClear(target);
}

void MTLCleanRenderToTexture(int target) { R().cleanRenderPassDescriptorForSecondary(target); }

void MTLUpdateTexture(int handle, int x, int y, int width, int height, const uint8_t* rgba) {
  R().modifyTexture(handle, rgba, x, y, width, height);
}

int MTLAddTextureMipMap(const uint8_t* rgba, int width, int height, int levels) {
  return R().newTextureMipMap(rgba, width, height, levels);
}

int MTLAddTexture(const uint8_t* rgba, int width, int height) { return R().newTexture(rgba, width, height); }
void MTLFreeTexture(int handle) { R().deleteTexture(handle); }

void MTLSetCull(int mode) {
  if (mode == 0) R().setCullMode(0);
  else if (mode == 4) R().setCullMode(1);
  else if (mode == 5) R().setCullMode(2);
}

void MTLSetZBufferStencil(int type, int kind) { R().setZBufferStencil(type, kind); }
void MTLCreateBuffer(MTLVertexBuffer* vb) { R().bufferInit(vb); }
void MTLUpdateIndexBuffer(MTLVertexBuffer* vb) { R().bufferIBUpdate(vb); }
void MTLUpdateVertexBuffer(MTLVertexBuffer* vb) { R().bufferVBUpdate(vb); }
void MTLUpdateStreamVertexBuffer(MTLVertexBuffer* vb, int stream) { R().bufferVBStreamUpdate(vb, stream); }

void MTLFreeBuffer(MTLVertexBuffer* vb) {
  if (!vb) return;
  R().bufferKill(vb);
  if (vb->effect_slot >= 0 && !vb->shares_program) R().releaseEffect(vb->effect_slot);
}

void MTLSetAlphaBlending(bool on, int src, int dst) { R().setAlphaBlending(on, src, dst); }
void MTLColorMask(bool r, bool g, bool b, bool a) { R().setColorMask(r, g, b, a); }

int MTLSetProgramVertexBuffer(MTLVertexBuffer* vb) {
  if (!vb) return -1;
  return R().createEffect(vb->program);
}

void MTLFreeProgramVertexBuffer(MTLVertexBuffer* vb) {
  if (!vb) return;
  if (vb->effect_slot >= 0 && !vb->shares_program) R().releaseEffect(vb->effect_slot);
  vb->effect_slot = -1;
}

void MTLSetAlgo(int method) { R().stencilshd = method; }
uint8_t* MTLGetRawScreen() { return R().getRAWScreen(); }
uint8_t* MTLGetRawSecondary(int target) { return R().getRAWSecondary(target); }
uint8_t* MTLGetRawSecondaryFast(int target) { return R().getRAWSecondaryFast(target); }
