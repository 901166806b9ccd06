// Renders of the scene into secondary surfaces on a real back end: the
// render into a target against the frame on the main surface, the static
// probe's map against numpy's resampling of the six views, and object
// snapshots with their framing, shading floor and refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/image.h"
#include "formats/png.h"
#include "mesh/object3d.h"
#include "player/background.h"
#include "player/captures.h"
#include "player/overlays.h"
#include "player/prog.h"
#include "player/render.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/builtins/probe_map.h"
#include "scene/effect_slots.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "script/runtime/registry.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_paths.h"
#include "tests/player/player_gl.h"
#include "tests/player/test_package.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"
#include "foundation/textbuf.h"
#include "script/compiler/program.h"

namespace fs = std::filesystem;

namespace {

using player_test::kH;
using player_test::kW;
constexpr int kCaptureSlot = CAPTURE_SURFACE - API_FIRST_SECONDARY;

std::vector<uint8_t> pixels_of(IMAGE_DATAS& img) {
  std::vector<uint8_t> px;
  if (img.data) px.assign(img.data, img.data + size_t(img.width) * img.height * 4);
  std::free(img.data);
  img.data = nullptr;
  return px;
}

void write_raw(const fs::path& path, const std::vector<uint8_t>& px) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
}

// The capture surface at w x h: the back end keeps an existing target's
// textures, so it is made anew.
void size_capture(int w, int h) {
  Render.cleanRenderTexture(kCaptureSlot);
  Render.setupRenderTexture(kCaptureSlot, w, h);
}

void place_view(const CVector& eye, const CVector& at) {
  Camera = eye;
  Target = at;
  MVIEW.Id();
  MVIEW.View(eye, at - eye, 0);
}

void begin_surface(int target, int w, int h) {
  Render.SetParams(PARAM_TARGET, target);
  Render.SetViewport(0, 0, w, h);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
  Render.SetProjection(w, h);
  Render.LoadViewMatrix(MVIEW);
  Render.LoadWorldMatrixId();
}

// The frame on the main surface with UpdateFrame (the glow view with the
// render's own projection, as renderToTexture draws, when normal_view is
// false).
std::vector<uint8_t> main_frame(bool normal_view = true) {
  Render.BEGIN();
  begin_surface(API_SCREEN_TARGET, kW, kH);
  if (!normal_view) Render.SetProjection();
  UpdateFrame(normal_view);
  Render.Flush();
  Render.END();
  Render.FlipDoubleBuffer();
  IMAGE_DATAS f;
  if (!PlayerReadFrame(&f)) return {};
  return pixels_of(f);
}

// The same view into the capture surface with RenderScene.
std::vector<uint8_t> target_frame(int w = kW, int h = kH, int aspect = 36) {
  Render.BEGIN();
  // 36: the surface's aspect, as on the main surface; 37: square.
  Render.SetParams(PARAM_SECONDARY, aspect);
  begin_surface(CAPTURE_SURFACE, w, h);
  RenderScene(true);
  Render.Flush();
  Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  Render.END();
  Render.FlipDoubleBuffer();
  IMAGE_DATAS img;
  Render.GetDataSecondary(CAPTURE_SURFACE, &img.data, &img.width, &img.height);
  return pixels_of(img);
}

int lit_pixels(const std::vector<uint8_t>& px) {
  int n = 0;
  for (size_t i = 0; i < px.size(); i += 4) n += px[i] + px[i + 1] + px[i + 2] > 30;
  return n;
}

class Captures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    Scene.Clean();
    dir = fs::temp_directory_path() / ("qor_captures_" + std::to_string(getpid()));
    fs::create_directories(dir);
    plain_frame();
    for (int k = 0; k < 2; k++) kept[k] = {Render.SecondaryWidth[kCaptureSlot + k], Render.SecondaryHeight[kCaptureSlot + k]};
    size_capture(kW, kH);
  }
  // The lights' sprites and the sky are not what these tests look at.
  static void plain_frame() {
    ANIM = 1;
    TAG_ANIM_LIGHTS = 0;
    TAG_ANIM_DRAWENV = 0;
  }
  void TearDown() override {
    // The surfaces get back the sizes the rest of the suite drew with.
    for (int k = 0; k < 2; k++) {
      Render.cleanRenderTexture(kCaptureSlot + k);
      if (kept[k][0] > 0 && kept[k][1] > 0) Render.setupRenderTexture(kCaptureSlot + k, kept[k][0], kept[k][1]);
    }
    ANIM = 0;
    TAG_ANIM_LIGHTS = TAG_ANIM_DRAWENV = 1;
    Scene.Clean();
    fs::remove_all(dir);
  }
  void load_lit_package() {
    TestPackageOptions o;
    o.script = kEmptyScript;
    const std::string path = (dir / "lit.qor").string();
    ASSERT_TRUE(WriteTestPackage(path, o));
    LOAD_QOR(path.c_str());
    ASSERT_EQ(qor_load_failed, 0);
    ASSERT_EQ(Scene.ComputeLighting, 1);
    plain_frame();
  }
  fs::path dir;
  std::array<int, 2> kept[2];
};

// The current scene drawn into a secondary surface is the frame UpdateFrame
// draws on the main surface; an unlit scene draws none of its objects.
TEST_F(Captures, RenderSceneIntoATargetEqualsTheFrame) {
  load_lit_package();
  size_capture(kW, kH);
  Scene.SelectedObject = -1;  // no move gizmo in the frame
  place_view({2.5f, -2.0f, -4.0f}, {0, -0.5f, 0});
  const std::vector<uint8_t> frame = main_frame();
  const std::vector<uint8_t> target = target_frame();
  ASSERT_EQ(frame.size(), size_t(kW) * kH * 4);
  ASSERT_EQ(target.size(), frame.size());
  EXPECT_GT(lit_pixels(frame), kW * kH / 20) << "the boxes cover part of the frame";
  for (int k = 0; k < 2; k++) {
    IMAGE_DATAS img;
    img.data = const_cast<uint8_t*>((k ? target : frame).data());
    img.width = kW;
    img.height = kH;
    img.alpha = 1;
    SAVE_PNG((std::string(QOR_BINARY_DIR) + (k ? "/render_target.png" : "/render_frame.png")).c_str(), &img, 0);
  }
  int worst = 0;
  for (size_t i = 0; i < frame.size(); i += 4)
    for (size_t c = 0; c < 3; c++) worst = std::max(worst, std::abs(int(frame[i + c]) - int(target[i + c])));
  EXPECT_LE(worst, 2);

  // The built-ins draw the same picture; the shadow form puts the shadow
  // level back.
  CaptureBuiltinsInstall();
  for (const char* name : {"renderDrawScene", "renderDrawSceneShadows"}) {
    STENCILSHADOW_MANIA = 0;
    Render.BEGIN();
    Render.SetParams(PARAM_SECONDARY, 36);
    begin_surface(CAPTURE_SURFACE, kW, kH);
    std::vector<Variable> a(SCRIPT_MAX_PARAMS);
    const bool shadows = std::strcmp(name, "renderDrawSceneShadows") == 0;
    a[0].value_int = 1;
    a[1].value_int = shadows ? 2 : 0;
    const int row = qor::registry::find_builtin(name);
    ASSERT_GE(row, 0) << name;
    EXPECT_EQ(Translate[row].fn_int(a.data()), 0) << name;
    Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
    Render.END();
    Render.FlipDoubleBuffer();
    IMAGE_DATAS img;
    Render.GetDataSecondary(CAPTURE_SURFACE, &img.data, &img.width, &img.height);
    const std::vector<uint8_t> drawn = pixels_of(img);
    if (shadows) {
      EXPECT_GT(lit_pixels(drawn), kW * kH / 20);
    } else {
      EXPECT_EQ(drawn, target);
    }
    EXPECT_EQ(STENCILSHADOW_MANIA, 0) << name;
  }

  // renderToTexture inside an open frame, with the capture surface chosen
  // by setRenderTarget, draws the frame's glow view as the screen shows it.
  RenderFrameBuiltinsInstall();
  {
    const std::vector<uint8_t> glow = main_frame(false);
    RenderingClosed = 0;
    Render.BEGIN();
    Render.SetParams(PARAM_SECONDARY, 36);
    std::vector<Variable> a(SCRIPT_MAX_PARAMS);
    // A scale of 1: the surface takes the screen's aspect.
    a[0].value_int = CAPTURE_SURFACE;
    a[1].value_int = 1;
    const int set = qor::registry::find_builtin("setRenderTarget");
    const int draw = qor::registry::find_builtin("renderToTexture");
    const int restore = qor::registry::find_builtin("restoreRenderTarget");
    ASSERT_GE(set, 0);
    ASSERT_GE(draw, 0);
    ASSERT_GE(restore, 0);
    ASSERT_EQ(Translate[set].fn_int(a.data()), 0);
    Render.SetViewport(0, 0, kW, kH);
    ASSERT_EQ(Translate[draw].fn_int(a.data()), 0);
    Render.Flush();
    EXPECT_EQ(Translate[restore].fn_int(a.data()), 0);
    EXPECT_EQ(Render.GetSurfaceActive(), API_SCREEN_TARGET);
    Render.END();
    Render.FlipDoubleBuffer();
    IMAGE_DATAS img;
    Render.GetDataSecondary(CAPTURE_SURFACE, &img.data, &img.width, &img.height);
    const std::vector<uint8_t> drawn = pixels_of(img);
    ASSERT_EQ(drawn.size(), frame.size());
    EXPECT_GT(lit_pixels(glow), 0);
    int off = 0;
    for (size_t i = 0; i < glow.size(); i += 4)
      for (size_t c = 0; c < 3; c++) off = std::max(off, std::abs(int(glow[i + c]) - int(drawn[i + c])));
    EXPECT_LE(off, 2) << "renderToTexture against the screen";
  }

  Scene.ComputeLighting = 0;
  EXPECT_EQ(lit_pixels(target_frame()), 0) << "no preview in a render target";
}

// The probe's map equals numpy's: the six views put in the cube cross with
// their flips, every direction of the latitude-longitude grid taken from
// its face, and the map turned by half a turn. The camera and the render
// target are what they were; saving writes two PNG files pngcheck accepts.
TEST_F(Captures, TheStaticProbeMapIsNumpysResamplingOfTheSixViews) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is needed");
  load_lit_package();
  constexpr int S = 32;
  size_capture(S, S);
  const CVector pos{0.3f, -0.4f, -3.0f};
  // The six views as the probe draws them.
  for (int face = 0; face < 6; face++) {
    CMatrix view;
    CVector eye, target;
    ProbeParams(pos, &view, face, nullptr, nullptr, nullptr, nullptr, &eye, &target);
    place_view(eye, target);
    Render.FocalDistance = S / 2;
    tagprobe = 1;
    std::vector<uint8_t> px = target_frame(S, S);
    tagprobe = 0;
    ASSERT_EQ(px.size(), size_t(S) * S * 4);
    write_raw(dir / ("face" + std::to_string(face) + ".raw"), px);
  }
  Render.FocalDistance = 768;
  qor::str_copy(ExecutablePath, dir.c_str());
  place_view({1, 2, 3}, {0, 0, 0});
  ROLL = 0.5f;
  Render.BEGIN();
  begin_surface(API_SCREEN_TARGET, kW, kH);
  const CMatrix view_before = Render.ViewMatrix;
  const int slot = CreateNewTextureProbe(-1, pos, nullptr, 1);
  Render.END();
  Render.FlipDoubleBuffer();
  EXPECT_EQ(Camera.x, 1);
  EXPECT_EQ(Target.z, 0);
  EXPECT_EQ(ROLL, 0.5f);
  EXPECT_EQ(Render.getState(STATE_RENDER_TARGET), API_SCREEN_TARGET);
  EXPECT_EQ(std::memcmp(Render.ViewMatrix.m, view_before.m, sizeof view_before.m), 0);
  EXPECT_EQ(tagprobe, 0);
  ASSERT_GE(slot, 0);
  const InfoTexture& t = Scene.Textures[slot];
  ASSERT_EQ(t.width, PROBE_MAP_SIZE);
  ASSERT_EQ(t.height, PROBE_MAP_SIZE);
  std::ofstream(dir / "map.raw", std::ios::binary)
      .write(reinterpret_cast<const char*>(t.pixels), std::streamsize(size_t(t.width) * t.height * 4));
  for (const char* png : {"probe_polaris.png", "probe_crux.png"})
    EXPECT_TRUE(qor_test::run("pngcheck -q " + (dir / png).string())) << png;

  const std::string py =
      "import numpy as np,sys\n"
      "d=sys.argv[1]; S=32; n=2048\n"
      "cells=[(1,1,0,0),(1,3,1,1),(2,1,0,0),(0,1,0,0),(1,2,0,0),(1,0,0,0)]\n"
      "cross=np.zeros((4*S,3*S,4),np.uint8)\n"
      "for f,(c,r,fx,fy) in enumerate(cells):\n"
      "  img=np.fromfile(d+'/face%d.raw'%f,np.uint8).reshape(S,S,4)\n"
      "  if fx: img=img[:,::-1]\n"
      "  if fy: img=img[::-1,:]\n"
      "  cross[r*S:(r+1)*S,c*S:(c+1)*S]=img\n"
      "cross[:,:,3]=255\n"
      "i=np.arange(n,dtype=np.float64)[:,None]; k=np.arange(n,dtype=np.float64)[None,:]\n"
      "phi=np.pi/2-i*np.pi/n; lam=k*2*np.pi/(n-1)\n"
      "X=(np.cos(lam)*np.cos(phi)).astype(np.float32); Y=np.broadcast_to(np.sin(phi),X.shape).astype(np.float32)\n"
      "Z=(np.sin(lam)*np.cos(phi)).astype(np.float32)\n"
      "ax,ay,az=abs(X),abs(Y),abs(Z)\n"
      "bx=(ax>=ay)&(ax>=az); by=~bx&(ay>=az); bz=~bx&~by\n"
      "s=np.where(bx,Y/ax,np.where(by,X/ay,Y/az)); t=np.where(bx,Z/ax,np.where(by,Z/ay,X/az))\n"
      "pos=np.where(bx,X>=0,np.where(by,Y>=0,Z>=0))\n"
      "fs=np.where(bx,-1,np.where(by,np.where(pos,1,-1),-1)).astype(np.float32)\n"
      "ft=np.where(bx,np.where(pos,-1,1),np.where(by,-1,np.where(pos,1,-1))).astype(np.float32)\n"
      "col=np.where(bx,1,np.where(by,np.where(pos,0,2),1)); row=np.where(bx,np.where(pos,1,3),np.where(by,1,np.where(pos,0,2)))\n"
      "u=(s*fs*np.float32(0.5)+np.float32(0.5)).astype(np.float32); v=(t*ft*np.float32(0.5)+np.float32(0.5)).astype(np.float32)\n"
      "px=np.clip(np.trunc(u*S).astype(int),0,S-1)+col*S; py=np.clip(np.trunc(v*S).astype(int),0,S-1)+row*S\n"
      "m=cross[py,px]; m=m[::-1,::-1]\n"
      "got=np.fromfile(d+'/map.raw',np.uint8).reshape(n,n,4)\n"
      "diff=np.any(got[:,:,:3]!=m[:,:,:3],axis=2)\n"
      "print(int(diff.sum()), int((m[:,:,:3].sum(axis=2)>30).sum()), int((got[:,:,3]!=255).sum()))\n";
  std::ofstream(dir / "map.py") << py;
  const std::string out = qor_peer::Output("/usr/bin/python3 " + (dir / "map.py").string() + " " + dir.string());
  long differing = -1, covered = -1, translucent = -1;
  ASSERT_EQ(std::sscanf(out.c_str(), "%ld %ld %ld", &differing, &covered, &translucent), 3) << out;
  EXPECT_GT(covered, 2048L * 2048 / 500) << "the boxes show in the map";
  // Directions on a face's edge may fall to the neighbouring face by the
  // last bit of a float.
  EXPECT_LE(differing, 2048L * 2048 / 1000) << out;
  EXPECT_EQ(translucent, 0);
}

// A probe refuses a slot that is missing or not square, and a reflection
// capture a missing slot; a reflection over a slot takes its size.
TEST_F(Captures, ProbesRefuseMissingAndNonSquareSlots) {
  load_lit_package();
  size_capture(16, 16);
  std::vector<uint8_t> white(8 * 4 * 4, 255);
  const int square = Scene.GetIndexTextureNotUsed();
  Scene.InitTexture(square, white.data(), 4, 4, 64);
  const int wide = Scene.GetIndexTextureNotUsed();
  Scene.InitTexture(wide, white.data(), 8, 4, 128);
  ASSERT_GE(wide, 0);
  const int missing = Scene.GetIndexTextureNotUsed();
  Render.BEGIN();
  struct Case {
    int slot;
    int probe, reflection;
  } cases[] = {{square, square, square}, {wide, -1, wide}, {missing, -1, -1}, {QOR_TEXTURE_SLOTS, -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(CreateNewTextureProbe(c.slot, {0, 0, -3}, nullptr), c.probe) << c.slot;
    EXPECT_EQ(CreateNewTextureReflection(c.slot, {0, 0, -3}, {0, 0, 1}, nullptr, 0), c.reflection) << c.slot;
  }
  Render.END();
  EXPECT_EQ(Scene.Textures[wide].width, 8);
  EXPECT_EQ(Scene.Textures[wide].pixels[3], 255);
  EXPECT_EQ(probic.data, nullptr) << "the probe image lives for one probe";
}

// The real-time probe's map against numpy: each pixel of the map takes the
// direction of its longitude and latitude, and that direction's texel in
// the view of the cube face it meets, the six views drawn directly.
TEST_F(Captures, TheRealtimeProbeWarpsTheSixViewsIntoTheMap) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is needed");
  load_lit_package();
  constexpr int S = 64, MW = 128, MH = 64;
  constexpr int kMapSurface = CAPTURE_SURFACE + 1;
  size_capture(S, S);
  Render.cleanRenderTexture(kCaptureSlot + 1);
  Render.setupRenderTexture(kCaptureSlot + 1, MW, MH);
  const CVector pos{0.3f, -0.4f, -2.5f};
  const CVector dirs[6] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  std::ofstream views(dir / "views.txt");
  for (int face = 0; face < 6; face++) {
    place_view(pos, pos + dirs[face]);
    for (float v : MVIEW.m) views << v << " ";
    views << "\n";
    Render.FocalDistance = S / 2;
    std::vector<uint8_t> px = target_frame(S, S, 37);
    ASSERT_EQ(px.size(), size_t(S) * S * 4);
    write_raw(dir / ("face" + std::to_string(face) + ".raw"), px);
  }
  views.close();
  Render.FocalDistance = 768;
  place_view({1, 2, 3}, {0, 0, 0});
  Render.BEGIN();
  begin_surface(API_SCREEN_TARGET, kW, kH);
  EXPECT_EQ(DrawSecondaryProbe(kMapSurface, CAPTURE_SURFACE, pos, nullptr), 0);
  EXPECT_EQ(DrawSecondaryProbe(kMapSurface, 13, pos, nullptr), -1) << "the screen is no probe surface";
  EXPECT_EQ(DrawSecondaryProbe(kMapSurface, kMapSurface, pos, nullptr), -1);
  EXPECT_EQ(DrawSecondaryProbe(50062, CAPTURE_SURFACE, pos, nullptr), -1);
  EXPECT_EQ(Render.getState(STATE_RENDER_TARGET), API_SCREEN_TARGET);
  Render.END();
  Render.FlipDoubleBuffer();
  EXPECT_EQ(Camera.x, 1);
  IMAGE_DATAS map;
  Render.GetDataSecondary(kMapSurface, &map.data, &map.width, &map.height);
  std::vector<uint8_t> m = pixels_of(map);
  ASSERT_EQ(m.size(), size_t(MW) * MH * 4);
  write_raw(dir / "map.raw", m);
  const std::string py =
      "import numpy as np,sys\n"
      "d=sys.argv[1]; S=64; W=128; H=64\n"
      "V=[np.array(l.split(),dtype=np.float64).reshape(4,4) for l in open(d+'/views.txt') if l.strip()]\n"
      "F=[np.fromfile(d+'/face%d.raw'%f,np.uint8).reshape(S,S,4) for f in range(6)]\n"
      "got=np.fromfile(d+'/map.raw',np.uint8).reshape(H,W,4)\n"
      "x=(np.arange(W)+0.5)/W; y=(np.arange(H)+0.5)/H\n"
      "th=(x[None,:]-0.5)*2*np.pi; ph=(y[:,None]-0.5)*np.pi\n"
      "D=np.stack([np.cos(ph)*np.sin(th),np.sin(ph)*np.ones_like(th),-np.cos(ph)*np.cos(th)],-1)\n"
      "a=np.abs(D); k=np.argmax(a,-1)\n"
      "face=np.where(k==0,np.where(D[...,0]>0,1,3),np.where(k==1,np.where(D[...,1]>0,4,5),np.where(D[...,2]>0,2,0)))\n"
      "want=np.zeros((H,W,3),np.int32)\n"
      "for f in range(6):\n"
      "  q=np.concatenate([D,np.zeros((H,W,1))],-1)@V[f]\n"
      "  u=(q[...,0]/q[...,2]+1)/2; v=(q[...,1]/q[...,2]+1)/2\n"
      "  px=np.clip((u*S).astype(int),0,S-1); py=np.clip((v*S).astype(int),0,S-1)\n"
      "  sel=face==f\n"
      "  want[sel]=F[f][py[sel],px[sel],:3]\n"
      "bad=(np.abs(got[...,:3].astype(np.int32)-want).max(-1)>80).sum()\n"
      "print(int(bad), int((want.sum(-1)>30).sum()), int((got[...,:3].sum(-1)>30).sum()))\n";
  std::ofstream(dir / "rt.py") << py;
  const std::string out = qor_peer::Output("/usr/bin/python3 " + (dir / "rt.py").string() + " " + dir.string());
  long bad = -1, want_lit = -1, got_lit = -1;
  ASSERT_EQ(std::sscanf(out.c_str(), "%ld %ld %ld", &bad, &want_lit, &got_lit), 3) << out;
  EXPECT_GT(want_lit, MW * MH / 50) << "the boxes show in the map";
  EXPECT_LE(bad, MW * MH / 30) << out;
}

// The tetrahedral probe's map against numpy: each pixel of the map takes
// the direction of the polar tetrahedron's longitude (from +x towards +z)
// and latitude, and that direction's texel in the view towards the centre
// of the tetrahedron face it meets, the four views drawn directly with the
// probe's focal value (a texel of the 3 x 3 around the one the direction
// names, for the resampling). Views 1 and 2 look at faces 2 and 1.
TEST_F(Captures, TheTetrahedralProbeWarpsItsFourViewsIntoTheMap) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is needed");
  load_lit_package();
  constexpr int S = 96, MW = 192, MH = 96;
  constexpr int kMapSurface = CAPTURE_SURFACE + 1;
  size_capture(S, S);
  Render.cleanRenderTexture(kCaptureSlot + 1);
  Render.setupRenderTexture(kCaptureSlot + 1, MW, MH);
  const CVector pos{0.3f, -0.4f, -2.5f};
  const CVector dirs[4] = {{-1 / 6.0f, -0.125f, 0.288675f}, {-1 / 6.0f, -0.125f, -0.288675f}, {1 / 3.0f, -0.125f, 0},
                           {0, 0.375f, 0}};
  std::ofstream views(dir / "views.txt");
  for (int k = 0; k < 4; k++) {
    CVector d = dirs[k];
    d.Normalise();
    place_view(pos, pos + d);
    for (float v : MVIEW.m) views << v << " ";
    views << "\n";
    Render.FocalDistance = S * TETRA_PROBE_FOCAL;
    std::vector<uint8_t> px = target_frame(S, S, 37);
    ASSERT_EQ(px.size(), size_t(S) * S * 4);
    write_raw(dir / ("view" + std::to_string(k) + ".raw"), px);
  }
  views.close();
  Render.FocalDistance = 768;
  place_view({1, 2, 3}, {0, 0, 0});
  const CMatrix view_before = MVIEW;
  Render.BEGIN();
  begin_surface(API_SCREEN_TARGET, kW, kH);
  CaptureBuiltinsInstall();
  const int row = qor::registry::find_builtin("realtimeSecondaryTetraProbe");
  ASSERT_GE(row, 0);
  std::vector<Variable> a(SCRIPT_MAX_PARAMS);
  float p[3] = {pos.x, pos.y, pos.z};
  a[0].value_int = kMapSurface;
  a[1].value_int = CAPTURE_SURFACE;
  a[2].data_float = p;
  EXPECT_EQ(Translate[row].fn_int(a.data()), 0);
  for (const std::array<int, 2> bad : {std::array<int, 2>{kMapSurface, 13}, {kMapSurface, kMapSurface},
                                       {50062, CAPTURE_SURFACE}, {50037, CAPTURE_SURFACE}})
    EXPECT_EQ(DrawSecondaryProbe4(bad[0], bad[1], pos, nullptr), -1) << bad[0] << " " << bad[1];
  EXPECT_EQ(Render.getState(STATE_RENDER_TARGET), API_SCREEN_TARGET);
  Render.END();
  Render.FlipDoubleBuffer();
  EXPECT_EQ(Camera.x, 1);
  EXPECT_EQ(Target.x, 0);
  EXPECT_EQ(Render.FocalDistance, 768);
  EXPECT_EQ(std::memcmp(MVIEW.m, view_before.m, sizeof MVIEW.m), 0);
  IMAGE_DATAS map;
  Render.GetDataSecondary(kMapSurface, &map.data, &map.width, &map.height);
  std::vector<uint8_t> m = pixels_of(map);
  ASSERT_EQ(m.size(), size_t(MW) * MH * 4);
  write_raw(dir / "map.raw", m);
  const std::string py =
      "import numpy as np,sys\n"
      "d=sys.argv[1]; S=96; W=192; H=96; s=2*0.18\n"
      "V=[np.array(l.split(),dtype=np.float64).reshape(4,4) for l in open(d+'/views.txt') if l.strip()]\n"
      "F=[np.fromfile(d+'/view%d.raw'%k,np.uint8).reshape(S,S,4) for k in range(4)]\n"
      "got=np.fromfile(d+'/map.raw',np.uint8).reshape(H,W,4)\n"
      "c=np.array([0,.125,0]); A=np.array([0,-1,0.])-c; B0=np.array([-1,.5,0])-c\n"
      "B1=np.array([.5,.5,.8660254])-c; B2=np.array([.5,.5,-.8660254])-c\n"
      "T=[(A,B0,B1),(A,B1,B2),(A,B2,B0),(B0,B2,B1)]\n"
      "N=np.array([np.cross(q-p0,r-p0) for p0,q,r in T]); N/=np.linalg.norm(N,axis=1)[:,None]\n"
      "h=np.array([N[f]@T[f][0] for f in range(4)]); N*=np.sign(h)[:,None]; h=np.abs(h)\n"
      "C=np.array([sum(t)/3 for t in T]); C/=np.linalg.norm(C,axis=1)[:,None]\n"
      "x=(np.arange(W)+0.5)/W; y=(np.arange(H)+0.5)/H\n"
      "la=x[None,:]*2*np.pi; ph=(y[:,None]-0.5)*np.pi\n"
      "D=np.stack([np.cos(ph)*np.cos(la),np.sin(ph)*np.ones_like(la),np.cos(ph)*np.sin(la)],-1)\n"
      "face=np.argmax((D@N.T)/h,-1)\n"
      "want=np.zeros((H,W,3),np.int32); diff=np.full((H,W),999)\n"
      "g=got[...,:3].astype(np.int32)\n"
      "for k in range(4):\n"
      "  f=int(np.argmax(C@V[k][:3,2]))\n"
      "  q=np.concatenate([D,np.zeros((H,W,1))],-1)@V[k]\n"
      "  u=(q[...,0]/q[...,2]*s+1)/2; v=(q[...,1]/q[...,2]*s+1)/2\n"
      "  sel=face==f\n"
      "  for dy in (-1,0,1):\n"
      "    for dx in (-1,0,1):\n"
      "      px=np.clip((u*S).astype(int)+dx,0,S-1); py=np.clip((v*S).astype(int)+dy,0,S-1)\n"
      "      t=F[k][py,px,:3].astype(np.int32)\n"
      "      if dx==0 and dy==0: want[sel]=t[sel]\n"
      "      e=np.abs(g-t).max(-1); diff[sel]=np.minimum(diff[sel],e[sel])\n"
      "print(int((diff>48).sum()), int((want.sum(-1)>30).sum()), int((got[...,:3].sum(-1)>30).sum()))\n";
  std::ofstream(dir / "tetra.py") << py;
  const std::string out = qor_peer::Output("/usr/bin/python3 " + (dir / "tetra.py").string() + " " + dir.string());
  long bad = -1, want_lit = -1, got_lit = -1;
  ASSERT_EQ(std::sscanf(out.c_str(), "%ld %ld %ld", &bad, &want_lit, &got_lit), 3) << out;
  RecordProperty("tetra_map", out);
  EXPECT_GT(want_lit, MW * MH / 50) << "the boxes show in the map";
  // About 100 pixels along the boxes' edges differ; views warped into
  // the faces of their table numbers give about 200.
  EXPECT_LE(bad, MW * MH / 130) << out;
}

// setViewWithProbe: the face of the orientation text, its eye and target,
// the view in the scripts' layout (the transpose); set makes it current.
TEST_F(Captures, SetViewWithProbeGivesTheFaceOfTheOrientation) {
  CaptureBuiltinsInstall();
  const int row = qor::registry::find_builtin("setViewWithProbe");
  ASSERT_GE(row, 0);
  struct Case {
    const char* orientation;
    CVector direction;
  } cases[] = {{"-x", {-1, 0, 0}}, {"+X", {1, 0, 0}}, {"-Y", {0, -1, 0}}, {"+y", {0, 1, 0}},
               {"-z", {0, 0, -1}}, {"+Z", {0, 0, 1}},  {"", {0, 0, 1}},    {"x", {0, 0, 1}}};
  float pos[3] = {1, 2, 3};
  for (const Case& c : cases) {
    float mv[16] = {}, cam[3] = {}, targ[3] = {};
    std::vector<Variable> a(SCRIPT_MAX_PARAMS);
    a[0].data_float = pos;
    a[1].text = const_cast<char*>(c.orientation);
    a[2].data_float = mv;
    a[3].data_float = cam;
    a[4].data_float = targ;
    a[5].value_int = 0;
    EXPECT_EQ(Translate[row].fn_float(a.data()), 0.0f) << c.orientation;
    EXPECT_EQ(cam[2], 3);
    EXPECT_EQ(targ[0], 1 + c.direction.x) << c.orientation;
    EXPECT_EQ(targ[1], 2 + c.direction.y) << c.orientation;
    EXPECT_EQ(targ[2], 3 + c.direction.z) << c.orientation;
    CMatrix view;
    view.Id();
    view.View({1, 2, 3}, c.direction, 0);
    for (int r = 0; r < 4; r++)
      for (int k = 0; k < 4; k++) EXPECT_EQ(mv[4 * r + k], view.m[4 * k + r]) << c.orientation << r << k;
    for (Variable& v : a) v.text = nullptr, v.data_float = nullptr;
  }
  // With set the view is current: camera, target, roll and view matrix.
  float mv[16] = {}, cam[3] = {}, targ[3] = {};
  std::vector<Variable> a(SCRIPT_MAX_PARAMS);
  a[0].data_float = pos;
  a[1].text = const_cast<char*>("-y");
  a[2].data_float = mv;
  a[3].data_float = cam;
  a[4].data_float = targ;
  a[5].value_int = 1;
  ROLL = 0.25f;
  Render.BEGIN();
  Translate[row].fn_float(a.data());
  Render.END();
  for (Variable& v : a) v.text = nullptr, v.data_float = nullptr;
  EXPECT_EQ(Camera.y, 2);
  EXPECT_EQ(Target.y, 1);
  EXPECT_EQ(ROLL, 0);
  EXPECT_EQ(Render.ViewMatrix.m[1], mv[4]);
}

CObject3D* snapshot_box() {
  CObject3D* o = WhiteBox(0.5f);
  o->Coo = {3, 1, -2};
  o->Rot = {20, 35, 0};
  return o;
}

std::vector<uint8_t> snapshot(CObject3D* o, const CVector& eye, const CVector& target, int lighting, int fit) {
  IMAGE_DATAS img;
  Render.BEGIN();
  CreateNewTextureFromObjectSingle(o, &img, eye, target, lighting, fit);
  Render.END();
  Render.FlipDoubleBuffer();
  EXPECT_EQ(img.width, Render.SecondaryWidth[kCaptureSlot]);
  return pixels_of(img);
}

// A fitted snapshot keeps the whole object inside the picture and does
// not depend on how far the eye was; lit, no vertex falls below 0.3.
TEST_F(Captures, SnapshotsFrameTheObjectAndShadeIt) {
  size_capture(48, 48);
  CObject3D* o = snapshot_box();
  Scene.SunDirection = {0, 0, 1};  // from behind the eye: a lit face reads -sun . normal
  const CVector target = o->Coo;
  const std::vector<uint8_t> near = snapshot(o, target + CVector{1, 0.6f, -0.8f}, target, 1, 1);
  const std::vector<uint8_t> far = snapshot(o, target + CVector{10, 6, -8}, target, 1, 1);
  ASSERT_EQ(near.size(), size_t(48) * 48 * 4);
  {
    IMAGE_DATAS img;
    img.data = const_cast<uint8_t*>(near.data());
    img.width = img.height = 48;
    img.alpha = 1;
    SAVE_PNG((std::string(QOR_BINARY_DIR) + "/snapshot.png").c_str(), &img, 0);
  }
  int moved = 0;
  for (size_t i = 0; i < near.size(); i++) moved += std::abs(int(near[i]) - int(far[i])) > 2;
  EXPECT_LE(moved, 2) << "the same direction gives the same picture";
  int covered = 0, least = 255;
  bool on_border = false;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 48; x++) {
      const uint8_t* c = &near[(size_t(y) * 48 + x) * 4];
      if (c[0] + c[1] + c[2] == 0) continue;
      covered++;
      least = std::min<int>(least, c[0]);
      on_border = on_border || x == 0 || y == 0 || x == 47 || y == 47;
    }
  EXPECT_GT(covered, 48 * 48 / 20);
  EXPECT_FALSE(on_border) << "the box lies inside the picture";
  EXPECT_GE(least, int(0.3f * 255) - 2) << "the shade floor";
  EXPECT_LE(least, int(0.3f * 255) + 2) << "the faces turned from the sun sit on it";
  // Unlit, every face is white.
  const std::vector<uint8_t> plain = snapshot(o, target + CVector{1, 0.6f, -0.8f}, target, 0, 1);
  int dim = 0;
  for (size_t i = 0; i < plain.size(); i += 4) dim += (plain[i] | plain[i + 1] | plain[i + 2]) && plain[i] < 250;
  EXPECT_EQ(dim, 0);
  o->Free();
  delete o;
}

int call_added_to_texture(int wo, char* buf, int length, int w, int h) {
  std::vector<Variable> a(SCRIPT_MAX_PARAMS);
  float cam[3] = {0, 2, -6}, tgt[3] = {0, 0, 0};
  a[0].value_int = wo;
  a[1].data_float = cam;
  a[2].data_float = tgt;
  a[3].type = VAR_TEXT;
  a[3].text = buf;
  a[3].length = length;
  a[4].value_int = w;
  a[5].value_int = h;
  a[6].value_int = 1;
  const int row = qor::registry::find_builtin("renderAddedToTexture");
  EXPECT_GE(row, 0);
  const int r = row >= 0 ? Translate[row].fn_int(a.data()) : -2;
  for (Variable& v : a) v.text = nullptr, v.data_float = nullptr;
  return r;
}

// renderAddedToTexture writes w x h x 4 bytes only into a text that holds
// them, for an object that exists and a size within the surface.
TEST_F(Captures, AddedToTextureChecksItsObjectSizeAndText) {
  CaptureBuiltinsInstall();
  size_capture(32, 32);
  Scene.nbAddedObjects = 1;
  Scene.AddedObjects[0] = snapshot_box();
  Scene.AddedObjects[0]->Coo = {0, 0, 0};
  std::vector<char> buf(16 * 16 * 4 + 8, char(7));
  struct Case {
    int wo, length, w, h, result;
  } cases[] = {{0, 16 * 16 * 4, 16, 16, 0},  {1, 16 * 16 * 4, 16, 16, -1}, {-1, 16 * 16 * 4, 16, 16, -1},
               {0, 16 * 16 * 4 - 1, 16, 16, -1}, {0, 16 * 16 * 4, 33, 4, -1},  {0, 16 * 16 * 4, 0, 16, -1}};
  for (const Case& c : cases) {
    std::fill(buf.begin(), buf.end(), char(7));
    Render.BEGIN();
    EXPECT_EQ(call_added_to_texture(c.wo, buf.data(), c.length, c.w, c.h), c.result) << c.wo << " " << c.w;
    Render.END();
    EXPECT_EQ(buf[16 * 16 * 4], 7) << "nothing past the picture";
    if (c.result == 0) {
      int drawn = 0;
      for (int i = 0; i < 16 * 16; i++) drawn += buf[i * 4] != 0;
      EXPECT_GT(drawn, 10);
    } else {
      EXPECT_EQ(buf[0], 7) << "a refused call writes nothing";
    }
  }
}

}  // namespace

// The replicated preview: the object alone in SECONDARY1, inside the
// picture about its middle, shaded by the fixed light (1, -1, 0) with
// ambient 0.5 and turned by the frame's angle. Every normal of the box is
// (0, 0, 1): unturned it takes the ambient only, turned a quarter one way
// 0.5 + 0.707 (clamped), the other way the ambient again. Drawing returns
// to the main surface and the radius is stored.
TEST_F(Captures, TheReplicatedPreviewShadesTheTurnedObjectAlone) {
  CObject3D* o = WhiteBox(0.5f);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Norm = {0, 0, 1};
  o->Radius = -1;
  if (!SceneEffect(&Scene, EFFECT_SCRIPT_BUMPWO_D_AMB)) Scene.InitEffects();
  constexpr int kSlot = 50038 - API_FIRST_SECONDARY;
  const int S = Render.SecondaryWidth[kSlot];
  ASSERT_GT(S, 8);
  struct Cover {
    int pixels = 0, centre = -1;
    bool border = false;
  };
  auto cover_after = [&](float turn) {
    angle = turn;
    Render.BEGIN();
    ReplicateDrawSecondary(o);
    EXPECT_EQ(Render.getState(STATE_RENDER_TARGET), API_SCREEN_TARGET);
    Render.END();
    Render.FlipDoubleBuffer();
    IMAGE_DATAS img;
    Render.GetDataSecondary(50038, &img.data, &img.width, &img.height);
    const std::vector<uint8_t> px = pixels_of(img);
    Cover c;
    if (px.size() != size_t(S) * S * 4) return c;
    for (int y = 0; y < S; y++)
      for (int x = 0; x < S; x++) {
        const uint8_t* p = &px[(size_t(y) * S + x) * 4];
        if (p[3] == 0) continue;
        c.pixels++;
        if (x == S / 2 && y == S / 2) c.centre = p[0];
        c.border = c.border || x == 0 || y == 0 || x == S - 1 || y == S - 1;
      }
    return c;
  };
  const Cover straight = cover_after(0), one = cover_after(90), other = cover_after(-90);
  EXPECT_GT(straight.pixels, S * S / 20);
  EXPECT_FALSE(straight.border) << "the object lies inside the picture";
  EXPECT_NEAR(one.pixels, straight.pixels, straight.pixels / 50) << "a box turned a quarter looks the same";
  EXPECT_NEAR(straight.centre, 128, 3) << "ambient only";
  EXPECT_NEAR(std::min(one.centre, other.centre), 128, 3) << "turned from the light";
  EXPECT_GE(std::max(one.centre, other.centre), 252) << "turned to the light";
  EXPECT_NEAR(o->Radius, std::sqrt(0.75f), 1e-5f);
  // Within a unit of the origin the framing width is raised to 2.
  const CVector eye = ReplicateEye(o);
  EXPECT_NEAR(eye.y, -0.5f, 1e-6f);
  EXPECT_NEAR(eye.z, (0.8333333f * std::sqrt(0.75f) + 0.5f + 2.0f) * 0.5f, 1e-5f);
  angle = 0;
  o->Free();
  delete o;
}

// The fog built-ins reach the globals the frame's fog slices read.
TEST_F(Captures, TheFogBuiltinsSetTheFrameFog) {
  ASSERT_GT(FogBuiltinsInstall(), 0);
  auto call = [](const char* name, std::vector<Variable> a) {
    a.resize(SCRIPT_MAX_PARAMS);
    const int row = qor::registry::find_builtin(name);
    EXPECT_GE(row, 0) << name;
    return row >= 0 ? Translate[row].fn_int(a.data()) : -2;
  };
  auto i = [](int n) { Variable v; v.value_int = n; return v; };
  auto f = [](float x) { Variable v; v.value_float = x; return v; };
  EXPECT_EQ(call("setVolumetricFogNoErase", {i(7), f(3), f(40)}), 0);
  EXPECT_EQ(FOG_set, 2);
  EXPECT_EQ(FOG_nt, 7);
  EXPECT_FLOAT_EQ(FOG_zfar1, 3);
  EXPECT_FLOAT_EQ(FOG_zfar2, 40);
  EXPECT_EQ(call("setVolumetricFog", {i(8), f(1), f(20)}), 0);
  EXPECT_EQ(FOG_set, 1);
  EXPECT_EQ(call("setDetailFog", {i(5)}), 0);
  EXPECT_EQ(BROUILLARD_NB, 5);
  EXPECT_EQ(call("setColorFog", {i(10), i(20), i(30)}), 0);
  EXPECT_EQ(G_FOG, 20);
  EXPECT_EQ(call("setFogAlpha", {f(0.5f)}), 0);
  EXPECT_FLOAT_EQ(FOG_alpha, 0.5f);
  EXPECT_EQ(call("unsetFog", {}), 0);
  EXPECT_EQ(FOG_set, 0);
  FOG_nt = 0;
  FOG_zfar1 = FOG_zfar2 = 50;
  BROUILLARD_NB = 20;
  R_FOG = G_FOG = B_FOG = 100;
  FOG_alpha = 1;
}

// The selection snapshot frames every selected object, lands in a new
// texture of the primary scene and is saved under its view direction; no
// selection gives no texture.
TEST_F(Captures, TheSelectionSnapshotFramesEverySelectedObject) {
  size_capture(64, 64);
  CObject3D* boxes[3];
  for (int i = 0; i < 3; i++) {
    boxes[i] = WhiteBox(0.5f);
    boxes[i]->Coo = {float(i - 1) * 3, 0, 0};
    Scene.WorldObjects[i] = boxes[i];
  }
  Scene.nbWorldObjects = 3;
  qor::str_copy(ExecutablePath, dir.c_str());
  TOGGLE_ADDED = 0;
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[2] = 1;  // the outer two
  Render.BEGIN();
  const int slot = CreateNewTextureFromObject({0, 0, -6}, {0, 0, 0}, 0, 1, 1);
  Render.END();
  Render.FlipDoubleBuffer();
  ASSERT_GE(slot, 0);
  const InfoTexture& t = Scene.Textures[slot];
  ASSERT_EQ(t.width, 64);
  ASSERT_EQ(t.height, 64);
  int left = 0, middle = 0, right = 0;
  bool border = false;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const uint8_t* c = &t.pixels[(size_t(y) * 64 + x) * 4];
      if (c[0] + c[1] + c[2] == 0) continue;
      (x < 28 ? left : x < 36 ? middle : right)++;
      border = border || x == 0 || y == 0 || x == 63 || y == 63;
    }
  EXPECT_GT(left, 8);
  EXPECT_GT(right, 8);
  EXPECT_EQ(middle, 0) << "the unselected middle box is not drawn";
  EXPECT_FALSE(border) << "both boxes lie inside the picture";
  const fs::path shot = dir / "shot(0_0_255).png";
  EXPECT_TRUE(fs::exists(shot));
  EXPECT_TRUE(qor_test::run("pngcheck -q '" + shot.string() + "'"));
  TOGGLE_SELECTION = 0;
  Scene.SelectedObject = -1;
  EXPECT_EQ(CreateNewTextureFromObject({0, 0, -6}, {0, 0, 0}, 0, 0, 1), -1) << "nothing selected";
  WorldObjectSelected[0] = WorldObjectSelected[2] = 0;
  Scene.nbWorldObjects = 0;
  for (int i = 0; i < 3; i++) {
    Scene.WorldObjects[i] = nullptr;
    boxes[i]->Free();
    delete boxes[i];
  }
}
