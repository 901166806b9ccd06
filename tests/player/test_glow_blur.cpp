// The glow filter on the player's engine against numpy: a pattern drawn
// into the glow source (secondary surface 1), read back, and filtered by
// renderDrawGlowSurface into secondary surface 2; numpy blurs the read-back
// source the same way and the two images agree within 2/255.
//
// The filter is a sum of separable blurs: step i of `count` samples the
// source at the two columns {x, x + s} and the two rows {y, y + s * aspect}
// around each pixel (s = i x step, the box scaled towards the origin so
// that it holds the pixel), each sample filtered linearly, weighted
// (1 - i / count) x intensity. numpy builds each step as a row matrix and
// a column matrix of linear-filter weights and applies them one axis after
// the other.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/prog.h"
#include "player/render.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/scene_run.h"
#include "tests/player/player_gl.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace glowpeer {

using builtin_test::Args;
using builtin_test::call;

constexpr int kGlowPeerSource = API_FIRST_SECONDARY + 1, kGlowPeerImage = API_FIRST_SECONDARY + 2;

class GlowBlurPeer : public testing::Test {
 protected:
  static void SetUpTestSuite() { PlayerBuiltinsInstall(); }
  void SetUp() override {
    if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    dir = fs::path(QOR_BINARY_DIR) / "glow_blur";
    fs::create_directories(dir);
  }
  void TearDown() override { Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET); }
  fs::path dir;
};

std::vector<uint8_t> glowpeer_surface_pixels(int id, int& w, int& h) {
  unsigned char* px = nullptr;
  Render.GetDataSecondary(id, &px, &w, &h);
  std::vector<uint8_t> out;
  if (px) out.assign(px, px + size_t(w) * h * 4);
  std::free(px);
  return out;
}

void glowpeer_write_raw(const fs::path& path, const std::vector<uint8_t>& px) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
}

// Coloured rectangles with hard edges on black: the blur spreads each edge
// over several texels, where a wrong weight or offset shows.
void glowpeer_draw_pattern() {
  Render.SetParams(PARAM_TARGET, kGlowPeerSource);
  const int w = Render.GetWidth(), h = Render.GetHeight();
  Render.SetViewport(0, 0, w, h);
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetTexture(RS_NO_TEXTURE);
  const float fw = float(w), fh = float(h);
  Render.Quad(0.15f * fw, 0.2f * fh, 0.3f * fw, 0.25f * fh, 0, 0, 1, 1, 0.8f, 0.2f, 0.1f);
  Render.Quad(0.55f * fw, 0.1f * fh, 0.2f * fw, 0.6f * fh, 0, 0, 1, 1, 0.1f, 0.7f, 0.3f);
  Render.Quad(0.3f * fw, 0.6f * fh, 0.5f * fw, 0.15f * fh, 0, 0, 1, 1, 0.2f, 0.3f, 0.9f);
  Render.Quad(0.05f * fw, 0.8f * fh, 0.1f * fw, 0.1f * fh, 0, 0, 1, 1, 1.0f, 1.0f, 1.0f);
  Render.Flush();
  Render.SetParams(PARAM_DEPTH, 1);
}

const char kGlowPeerReference[] =
    "import numpy as np,sys\n"
    "d=sys.argv[1]\n"
    "sw,sh,gw,gh=[int(a) for a in sys.argv[2:6]]\n"
    "step,count,inten,aspect=float(sys.argv[6]),int(sys.argv[7]),float(sys.argv[8]),float(sys.argv[9])\n"
    "src=np.fromfile(d+'/source.raw',np.uint8).reshape(sh,sw,4)[...,:3].astype(np.float64)/255\n"
    "got=np.fromfile(d+'/glow.raw',np.uint8).reshape(gh,gw,4)[...,:3].astype(np.int32)\n"
    // Linear-filter weights of the n texels for coordinates t (clamped at the edges).
    "def lin(t,n):\n"
    "  x=t*n-0.5; i0=np.floor(x); f=x-i0; i0=i0.astype(int)\n"
    "  W=np.zeros((len(t),n))\n"
    "  r=np.arange(len(t))\n"
    "  np.add.at(W,(r,np.clip(i0,0,n-1)),1-f)\n"
    "  np.add.at(W,(r,np.clip(i0+1,0,n-1)),f)\n"
    "  return W\n"
    "u=(np.arange(gw)+0.5)/gw; v=(np.arange(gh)+0.5)/gh\n"
    "want=np.zeros((gh,gw,3))\n"
    "for i in range(count):\n"
    "  sz=step*i; swv=sz*aspect\n"
    "  du=u*(1-sz); dv=v*(1-swv)\n"
    "  X=lin(du,sw)+lin(du+sz,sw)\n"
    "  Y=lin(dv,sh)+lin(dv+swv,sh)\n"
    "  rows=np.einsum('xj,ijc->ixc',X,src)\n"
    "  want+=np.einsum('yi,ixc->yxc',Y,rows)*(1-i/count)*inten\n"
    "want=np.clip(np.rint(want*255),0,255).astype(np.int32)\n"
    "diff=np.abs(got-want)\n"
    "print(int(diff.max()), int((want.sum(-1)>30).sum()), float(np.abs(want-np.rint(src[::sh//gh,::sw//gw]*255)).mean()))\n";

TEST_F(GlowBlurPeer, TheGlowOfTheSourceEqualsNumpysSeparableBlur) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is needed");
  const float keep_misc = GLOW_PARAM_VALUE_MISC, keep_k = GLOW_PARAM_VALUE_MISC_K;
  GLOW_PARAM_VALUE_MISC = 0.1f;  // four steps of weights 1, 0.75, 0.5, 0.25: a sum of 1
  GLOW_PARAM_VALUE_MISC_K = 48.0f;
  constexpr int kLevel = 1, kFocus = 4;
  ASSERT_TRUE(Render.BEGIN());
  glowpeer_draw_pattern();
  EXPECT_EQ(call("renderDrawGlowSurface", Args().i(kLevel).i(kFocus).i(kGlowPeerSource)), kGlowPeerImage);
  Render.Flush();
  Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  Render.END();
  Render.FlipDoubleBuffer();
  int sw = 0, sh = 0, gw = 0, gh = 0;
  const std::vector<uint8_t> source = glowpeer_surface_pixels(kGlowPeerSource, sw, sh);
  const std::vector<uint8_t> glow = glowpeer_surface_pixels(kGlowPeerImage, gw, gh);
  ASSERT_FALSE(source.empty());
  ASSERT_FALSE(glow.empty());
  glowpeer_write_raw(dir / "source.raw", source);
  glowpeer_write_raw(dir / "glow.raw", glow);
  std::ofstream(dir / "glow.py") << kGlowPeerReference;
  const float step = 1.0f / (float(kLevel) * GLOW_PARAM_VALUE_MISC_K);
  const float aspect = float(RENDERX) / float(RENDERY > 0 ? RENDERY : 1);
  char args[256];
  std::snprintf(args, sizeof args, " %d %d %d %d %.9g %d %.9g %.9g", sw, sh, gw, gh, double(step), kFocus,
                double(GLOW_PARAM_VALUE_MISC), double(aspect));
  const std::string out = qor_peer::Output("/usr/bin/python3 " + (dir / "glow.py").string() + " " +
                                               dir.string() + args);
  GLOW_PARAM_VALUE_MISC = keep_misc;
  GLOW_PARAM_VALUE_MISC_K = keep_k;
  int worst = -1, lit = -1;
  float moved = -1;
  ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %f", &worst, &lit, &moved), 3) << out;
  EXPECT_GT(lit, gw * gh / 5) << "the pattern shows through the glow";
  EXPECT_GT(moved, 2.0f) << "the glow differs from the plain source: it blurs";
  EXPECT_LE(worst, 2) << out;
}

}  // namespace glowpeer
