#pragma once
// The bridge: the only door from the engine into the GPU back end. Each
// function forwards to the back end held in `kernelMETALRender`; without a
// back end (none made yet, or GL failed) each does nothing and answers its
// failure value. The state shared across the wall is declared here only.
#include <cstdint>
#include <vector>

#include "platform/gl/mtl_records.h"

class GLContext;

// Creates the back end on a context (the view's drawable follows the
// context's size); false when GL 4.5 is not there.
bool MTLCreateRenderer(GLContext* context);
void MTLDestroyRenderer();
bool MTLHasRenderer();
// The window changed size: the drawable follows at the next frame's start.
void MTLViewSizeChanged();

int MTLGetScreenX();
int MTLGetScreenY();
void MTLActiveRetina(float r);
void MTLZBias(int n);
void MTLFillMode(int mode);
void MTLSetViewport(float x1, float y1, float x2, float y2);
void MTLSetScissor(float x1, float y1, float x2, float y2);
void MTLClearVideoAndZbuffer(float r, float g, float b);
void MTLClearVideoAndZbuffer(float r, float g, float b, float a);
void MTLClearZBuffer();
void MTLClearStencil();
void MTLDrawPrimitives(MTLVertexBuffer* vb, MTLVertexBuffer* eff);
void MTLDrawPrimitivesRangePass(int pass, MTLVertexBuffer* vb, int, int, int start, int end,
                                MTLVertexBuffer* eff);
void MTLDrawPrimitivesRangePassStrip(int pass, MTLVertexBuffer* vb, int, int, int start, int end,
                                     MTLVertexBuffer* eff);
void MTLDrawPrimitivesLines(MTLVertexBuffer* vb, MTLVertexBuffer* eff);
void MTLSetRenderTarget(int id);
bool MTLBegin();
void MTLEnd();
void MTLFlipDoubleBuffer();
void MTLFinish();
void MTLSetTexture(int index, int handle);
void MTLSetupRenderToTexture(int target, int width, int height);
void MTLCleanRenderToTexture(int target);
void MTLUpdateTexture(int handle, int x, int y, int width, int height, const uint8_t* rgba);
int MTLAddTextureMipMap(const uint8_t* rgba, int width, int height, int levels);
int MTLAddTexture(const uint8_t* rgba, int width, int height);
void MTLFreeTexture(int handle);
void MTLSetCull(int mode);
void MTLSetZBufferStencil(int type, int kind);
void MTLCreateBuffer(MTLVertexBuffer* vb);
void MTLUpdateIndexBuffer(MTLVertexBuffer* vb);
void MTLUpdateVertexBuffer(MTLVertexBuffer* vb);
// Code 8 uploads the block its caller wrote. A caller that keeps the
// vertices in the arrays has them written into that block in the order of
// the vertex record (position, normal, colour, texture sets), as far as the
// block's stride goes.
void MTLPackRecordBlock(MTLVertexBuffer* vb);
void MTLUpdateStreamVertexBuffer(MTLVertexBuffer* vb, int stream);
void MTLFreeBuffer(MTLVertexBuffer* vb);
void MTLSetAlphaBlending(bool on, int src, int dst);
void MTLColorMask(bool r, bool g, bool b, bool a);
int MTLSetProgramVertexBuffer(MTLVertexBuffer* vb);
void MTLFreeProgramVertexBuffer(MTLVertexBuffer* vb);
void MTLSetAlgo(int method);
uint8_t* MTLGetRawScreen();
uint8_t* MTLGetRawSecondary(int target);
uint8_t* MTLGetRawSecondaryFast(int target);
// The RGBA pixels of one mip level of a texture (malloc'd, row 0 first, the
// caller frees them) with its size; null and 0 x 0 when there is no such
// texture or level.
uint8_t* MTLGetRawTexture(int handle, int level, int* width, int* height);
// Level 0 of a texture, or a secondary surface's pixels, RGBA row 0 first,
// into a buffer the caller keeps between calls (resized to w x h x 4);
// false, and 0 x 0, when there is no such texture or surface.
bool MTLReadRawTexture(int handle, std::vector<uint8_t>& into, int* width, int* height);
bool MTLReadRawSecondary(int target, std::vector<uint8_t>& into, int* width, int* height);

// Metal enumeration values kept by the state vocabulary.
enum MTLCompare { CmpNever, CmpLess, CmpEqual, CmpLessEqual, CmpGreater, CmpNotEqual,
                  CmpGreaterEqual, CmpAlways };

// The drawing state the back end has recorded, for callers that check what
// reached it. The counters count the calls that reached the back end through
// the bridge since it was made, so a caller can tell whether a call was sent.
struct MTLDrawingState {
  bool blend = false;
  int src_blend = 0, dst_blend = 0;  // the back end's blend factors
  int cull = 0;                      // 0 none, 1 and 2 the two windings
  int depth_mode = -1;               // the depth test and write state
  int depth_compare = 0;             // the depth compare function (MTLCompare)
  int stencil_shadow = 0;            // the stencil shadow pass is on
  bool colour_write = true;
  int render_target = -1;  // -1 the screen, else the secondary target
  uint32_t blend_calls = 0, cull_calls = 0, depth_stencil_calls = 0;
};
// False and a default record without a back end.
bool MTLGetDrawingState(MTLDrawingState* out);
// Whether an effect slot holds a program: linked, or waiting for its first draw.
bool MTLEffectLoaded(int slot);
// The text of the last effect compile failure; empty without a back end.
const char* MTLLastError();
// The GL texture a texture id resolves to when bound (a handle, -1..-24 the
// colour of a secondary target, else the default texture); the default
// texture; the colour texture of secondary target n. 0 without a back end.
uint32_t MTLTextureName(int id);
uint32_t MTLDefaultTextureName();
uint32_t MTLTargetTextureName(int target);

// Set by the 3D API: stencil operations marked Z replace instead of keep.
extern int C3DAPIBASE_ZBUFFER_TEST_STENCIL;
extern float MTLClear_Color_R, MTLClear_Color_G, MTLClear_Color_B, MTLClear_Color_A;
extern int MTL_primary_x, MTL_primary_y;
