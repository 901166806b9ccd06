// The render-API object: construction, video initialisation, the screen and
// secondary surfaces with their viewports, clears, frame cycle, read-back.
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/checked.h"
#include "foundation/log.h"
#include "formats/image.h"
#include "mesh/object3d.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"

C3DAPI Render;
int G_Multitexture = 0;
double lib3d_prevdt = 0.0;

namespace {
void release_mesh_buffer(CVertexBuffer* vb) { DELETEVERTEXBUFFER(vb); }
}  // namespace

C3DAPIBASE::C3DAPIBASE() {
  // The static render API's states and light tables are zero bytes already:
  // left untouched, their pages are not faulted in at start.
  if (this != static_cast<C3DAPIBASE*>(&Render)) {
    clear();
    for (LightRecord& l : Lights) l = LightRecord{};
    SpareLight = LightRecord{};
    for (uint8_t& d : LightDefined) d = 0;
  }
  for (int i = 0; i < API_SECONDARY; i++) SecondaryRequest[i] = i == 0 ? 128 : 256;
  for (CMatrix* m : {&ViewMatrix, &FlippedViewCopy, &WorldMatrix, &WorldMatrixCopy, &ReflectionMatrix,
                     &ProjMatrix, &ProjMatrixCopy, &EffectWorld, &EffectView, &EffectProj,
                     &MainMatrix2D, &ViewportMatrix, &Matrix2D})
    m->Id();
  for (int i = 0; i < API_STAGES; i++) StageTexture[i] = SavedStageTexture[i] = RS_NO_TEXTURE;
  Stating();
  OwnLightmaps = new CTextureAPIContainer;
  OwnLightmaps->init(this);
  OwnTextures = new CTextureAPIContainer;
  OwnTextures->init(this);
  Lightmaps = OwnLightmaps;
  Textures = OwnTextures;
  MeshReleaseVertexBuffer = release_mesh_buffer;
}

// The containers the constructor made; C3DAPI's own destructor may have
// released them already.
C3DAPIBASE::~C3DAPIBASE() {
  delete OwnTextures;
  delete OwnLightmaps;
}

C3DAPI::~C3DAPI() {
  delete OwnTextures;
  delete OwnLightmaps;
  OwnTextures = OwnLightmaps = nullptr;
  Textures = Lightmaps = nullptr;
  clear();
}

void C3DAPIBASE::ViewportMatrixFrom(const CViewport& v) {
  ViewportMatrix.Id();
  ViewportMatrix.m[0] = v.w / 2;
  ViewportMatrix.m[5] = v.h / 2;
  ViewportMatrix.m[12] = v.x + v.w / 2;
  ViewportMatrix.m[13] = v.y + v.h / 2;
  ViewportMatrix.m[10] = v.maxz - v.minz;
  ViewportMatrix.m[14] = v.minz;
}

void C3DAPIBASE::RebuildViewMatrices(float w, float h) {
  ViewportMatrixFrom({0, 0, w, h, 0, 1});
  Matrix2DFor(w, h);
}

void C3DAPIBASE::Matrix2DFor(float w, float h) {
  SettleQuadBatch();
  for (float& e : Matrix2D.m) e = 0.0f;
  Matrix2D.m[0] = 2 / w;
  Matrix2D.m[5] = -2 / h;
  Matrix2D.m[10] = 1;
  Matrix2D.m[14] = -0.0f;
  Matrix2D.m[15] = 1;
}

int C3DAPIBASE::InitVideoWindowed(int w, int h, int) {
  if (!TheClass3DAPI) TheClass3DAPI = this;
  CurrentViewport = {0, 0, float(w), float(h), 0, 1};
  if (VideoInitialised == 1) {
    if (w == RenderWidth && h == RenderHeight) return 1;
    RenderWidth = w;
    RenderHeight = h;
    MTLSetViewport(0, 0, float(w), float(h));
    RebuildViewMatrices(float(w), float(h));
    return 1;
  }
  add(STATE_MAX_TEXTURE_SIDE, 8192);
  RenderWidth = w;
  RenderHeight = h;
  if (SecondaryEnabled) {
    for (int i = 0; i < SecondaryCount && i < API_SECONDARY; i++) {
      const int size = SecondaryRequest[i];
      SecondaryWidth[i] = SecondaryHeight[i] = size;
      MTLSetupRenderToTexture(i, size, size);
      SecondaryViewport[i] = {0, 0, float(size), float(size), 0, 1};
    }
  }
  MTLSetViewport(0, 0, float(w), float(h));
  RebuildViewMatrices(float(w), float(h));
  add(STATE_TEXTURE_32BIT, 1);
  StencilAvailable = 1;
  VideoInitialised = 1;
  Textures->clean();
  G_Multitexture = 1;
  add(STATE_VIDEO_STARTED, 1);
  ActiveSecondary = -1;
  Misc();
  return 1;
}

void C3DAPIBASE::InitViewport() {
  CurrentViewport = {0, 0, float(GetWidth()), float(GetHeight()), 0, 1};
  SetViewport(0, 0, RenderWidth, RenderHeight);
}

int C3DAPIBASE::GetWidth() const {
  return ActiveSecondary == -1 ? RenderWidth : qor::slot_value(SecondaryWidth, ActiveSecondary, 0);
}

int C3DAPIBASE::GetHeight() const {
  return ActiveSecondary == -1 ? RenderHeight : qor::slot_value(SecondaryHeight, ActiveSecondary, 0);
}

void C3DAPIBASE::SetViewport(int x1, int y1, int x2, int y2) {
  UpdateLines();
  SettleQuadBatch();
  const bool screen = getState(STATE_RENDER_TARGET) == API_SCREEN_TARGET;
  const int m = screen ? int(ScreenMargin) : 0;
  const int left = x1 - m, right = x2 + m;
  ClipRect[0] = left;
  ClipRect[1] = y1;
  ClipRect[2] = right;
  ClipRect[3] = y2;
  CurrentViewport = {float(left), float(y1), float(right - left), float(y2 - y1), 0, 1};
  MTLSetViewport(float(left), float(y1), float(right), float(y2));
  ViewportMatrixFrom(CurrentViewport);
  Matrix2DFor(CurrentViewport.w, CurrentViewport.h);
  const int scissor_right = screen ? int(float(x2) + ScreenMargin) : x2;
  MTLSetScissor(float(x1), float(y1), float(scissor_right), float(y2));
}

void C3DAPIBASE::SetScissor(int x1, int y1, int x2, int y2) {
  SettleQuadBatch();
  MTLSetScissor(float(x1), float(y1), float(x2), float(y2));
}

void C3DAPIBASE::ClearVideoAndZBuffer() { ClearVideoAndZBuffer(0, 0, 0, 0); }

void C3DAPIBASE::ClearVideoAndZBuffer(float r, float g, float b) { ClearVideoAndZBuffer(r, g, b, 0); }

void C3DAPIBASE::ClearVideoAndZBuffer(float r, float g, float b, float a) {
  SettleQuadBatch();
  ColourCleared = 1;
  MTLClearVideoAndZbuffer(r, g, b, a);
}

void C3DAPIBASE::ClearZBuffer(int, int, int, int) {
  SettleQuadBatch();
  MTLClearZBuffer();
}

void C3DAPIBASE::ClearStencilBuffer() {
  SettleQuadBatch();
  ColourCleared = 0;
  if (!StencilAvailable) return;
  MTLClearStencil();
  // With no screen projection recorded the viewport to restore would be
  // empty: keep the current one then.
  if (getState(STATE_RENDER_TARGET) == API_SCREEN_TARGET && ScreenProjWidth > 0 && ScreenProjHeight > 0)
    SetViewport(0, 0, ScreenProjWidth, ScreenProjHeight);
}

bool C3DAPIBASE::BEGIN() {
  for (int64_t& c : FrameCounters) c = 0;
  UpdateLines();
  Flush();
  add(STATE_DEPTH_MODE, 259);
  MTLSetZBufferStencil(1, 259);
  MTLBegin();
  return true;
}

void C3DAPIBASE::END() {
  Flush();
  if (ActiveSecondary >= 0) {
    ActiveSecondary = -1;
    ViewportMatrixFrom({0, 0, float(RenderWidth), float(RenderHeight), 0, 1});
  }
  MTLEnd();
}

void C3DAPIBASE::FlipDoubleBuffer() {
  MTLFlipDoubleBuffer();
  const double t = getLIB3DTime();
  const double ms = (t - lib3d_prevdt) * 1000.0;
  lib3d_prevdt = t;
  FramesPerSecond = ms > 0 ? float(1000.0 / ms) : 0.0f;
}

void C3DAPIBASE::setupRenderTexture(int slot, int w, int h) {
  if (!qor::in_range(slot, API_SECONDARY)) return;
  SecondaryWidth[slot] = w;
  SecondaryHeight[slot] = h;
  MTLSetupRenderToTexture(slot, w, h);
  SecondaryViewport[slot] = {0, 0, float(w), float(h), 0, 1};
}

void C3DAPIBASE::cleanRenderTexture(int slot) {
  if (qor::in_range(slot, API_SECONDARY)) MTLCleanRenderToTexture(slot);
}

void C3DAPIBASE::SetTileSecondary(int size) {
  for (int i = 0; i < API_SECONDARY; i++) {
    const int s = i == 0 ? size / 2 : size;
    SecondaryRequest[i] = SecondaryWidth[i] = SecondaryHeight[i] = s;
  }
  SecondaryDefaultSize = size;
  SecondarySizesSet = 1;
}

void C3DAPIBASE::SetTileSecondary(int id, int size) { SetTileSecondary(id, size, size); }

void C3DAPIBASE::SetTileSecondary(int id, int w, int h) {
  const int k = id - API_FIRST_SECONDARY;
  if (!qor::in_range(k, API_SECONDARY)) return;
  SecondaryRequest[k] = SecondaryWidth[k] = w;
  SecondaryHeight[k] = h;
  SecondarySizesSet = 1;
}

void C3DAPIBASE::GetScreenRAW(IMAGE_DATAS* img) {
  img->data = MTLGetRawScreen();
  img->width = MTL_primary_x;
  img->height = MTL_primary_y;
}

static void secondary_data(const C3DAPIBASE& api, int id, unsigned char** pixels, int* w, int* h,
                           uint8_t* (*read)(int)) {
  const int k = id - API_FIRST_SECONDARY;
  *pixels = nullptr;
  *w = *h = 0;
  if (!qor::in_range(k, API_SECONDARY)) return;
  *w = api.SecondaryWidth[k];
  *h = api.SecondaryHeight[k];
  *pixels = read(k);
}

void C3DAPIBASE::GetDataSecondary(int id, unsigned char** pixels, int* w, int* h) {
  secondary_data(*this, id, pixels, w, h, MTLGetRawSecondary);
}

void C3DAPIBASE::GetDataSecondaryFast(int id, unsigned char** pixels, int* w, int* h) {
  secondary_data(*this, id, pixels, w, h, MTLGetRawSecondaryFast);
}

bool C3DAPIBASE::ReadTexturePixels(int t, std::vector<uint8_t>& into, int* w, int* h) {
  *w = *h = 0;
  Flush();  // quads still batched may draw into the surface read
  if (t <= -1 && t >= -API_SECONDARY) return MTLReadRawSecondary(-1 - t, into, w, h);
  const CTextureAPI* tex = t >= 0 ? Textures->get(t) : nullptr;
  return tex && MTLReadRawTexture(tex->getApiID(), into, w, h);
}

void C3DAPIBASE::FreeVideo() {
  MiscFree();
  ReleaseLightmaps();
  for (int n = 0; n < API_TEXTURE_SLOTS; n++) Textures->del(n);
}

// With a texture group selected only that group's textures go, so the GUI
// can release its own without touching the scene's.
void C3DAPIBASE::FreeAllTextures() { Textures->delAll(); }

// ---------------------------------------------------------------- free helpers

int SecondaryTextureFromSurface(int id) {
  return qor::in_range(id - API_FIRST_SECONDARY, API_SECONDARY) ? API_FIRST_SECONDARY - 1 - id : -1;
}

// The cores this process may run on (taskset, a container's CPU set), not
// every core of the machine: pools sized by it then measure what a pinned
// run asks for.
long getNumCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? n : 1;
}

double getLIB3DTime() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void TimeInitFPS() { lib3d_prevdt = getLIB3DTime(); }

float TimeGetFPS() {
  const double t = getLIB3DTime();
  const float ms = float((t - lib3d_prevdt) * 1000.0);
  lib3d_prevdt = t;
  return ms;
}

void LIB3DLog(const char* s) { qor::log_text("render", qor::LogLevel::Info, s); }

void LIB3DLog(const char* s, const CVector& v) {
  char line[1024];
  snprintf(line, sizeof line, "%s:%f,%f,%f", s, double(v.x), double(v.y), double(v.z));
  LIB3DLog(line);
}

void LIB3DLog(const char* s, int i) {
  char line[1024];
  snprintf(line, sizeof line, "%s:%d", s, i);
  LIB3DLog(line);
}

int FichierExistant(const char* path) {
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) return 0;
  fclose(f);
  return 1;
}

int Exposantde2(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}
