// The headless run of the bundled demo: QORHeadless draws the scene on
// SDL's offscreen driver and writes its first and last frames as PNG (and
// the frames asked for on its way). The pictures pass pngcheck and
// ImageMagick's identify, two runs give the same pictures, the last frame
// matches the scene drawn straight through the 3D API from the generator's
// meshes outside the shapes' shadows, the floor inside the cube's shadow
// (cast from the light by shapely) is dark, the ceiling follows the
// lightmap the load computes (numpy's light at each pixel's point), and
// the frames show the scene: not the clear colour, the walls in
// their textures' hues under the light, the turning cube changed between
// the early frame and the last while the room stayed as it was, the walking
// figure and the blob in their places, and the three shapes the script's
// physics drops high above the floor at the early frame and resting on it
// at the last. demo_direct follows the swing the script gives the camera's
// orbit and draws the 64 clones of the torus: a frame at the swing's far
// end matches it and not the start-up camera's picture, and the clones'
// grid matches it and not its picture without them; the figure's two
// clones match its clones walking behind the figure and not its clones in
// the figure's own pose. The fire, the smoke
// and the thunderbolt, which it does not draw, show inside the screen boxes
// it gives them, and the comparisons leave those boxes out. The second
// torus, which the script draws itself with the frame's glow on, shows in
// its hue with a glow around it within the blur's reach, and the
// comparisons leave that box out too.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include <fstream>
#include <sstream>

#include "formats/png.h"
#include "tests/player/test_package.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"
#include "tools/demo_scene.h"

namespace fs = std::filesystem;

namespace {

// The configuration the demo runs play from, whatever the bundle's
// data/player.conf (the user's copy of data/) names.
constexpr const char* kDemoConf = "data/scene.qor\ndata\nwindow\n";

// By the last frame the shapes the script's physics drops have come to
// rest on the floor (they are down on it by frame 30); at the early frame
// they are still falling. One swing of the camera's orbit (4 x
// ORBIT_SWING / ORBIT_SPEED frames) lies between the two, so they show the
// room from the same place; the overlay rests from frame 35 on, and by the
// last frame the cube has turned nearly half a turn.
constexpr int kFrames = 79;
constexpr int kEarlyFrame = 3;
static_assert(kFrames - kEarlyFrame == int(4 * demo::ORBIT_SWING / demo::ORBIT_SPEED));
// The far end of the camera's swing (TheCameraSwingsOnItsOrbit).
constexpr int kSwingFrame = 58;
// The frame the second run of HeadlessTwoRuns ends on, which the first run
// also writes on its way: the long run's last frame, so that anything not
// repeatable (the shapes resting on the floor after the physics has worked
// their contacts, the cube's turn, the camera's whole swing, the figure,
// the particles) has had every frame to drift in.
constexpr int kSameFrame = kFrames;
// The frame's size: smaller than a window's share of the offscreen display
// (921 x 652), at its shape, and wide enough that the text overlay at its
// rest stays inside the frame. The dialog, the frame-rate text and the
// overlay's text keep their pixel sizes at any frame size.
constexpr const char* kFrameSize = "736x521";
// HeadlessTwoRuns compares two runs with each other only, pixel for pixel:
// a frame of half the sides shows every system of the demo as well (the
// shapes, particles, clones and the figure, whose placement differs
// between two runs if anything is not repeatable), and draws in three
// quarters of the time, most of a frame's cost being the scene's vertices.
constexpr const char* kTwoRunsSize = "368x260";
// The blur under which the clones' grid is compared (TheTorusClonesLieInTheirGrid).
constexpr float kCloneBlur = 3.0f;
// The headless run holds F10: "FPS: nn" in red at the bottom left, in a box
// this wide and high, which the comparison with the direct drawing leaves out.
constexpr int kFpsBoxW = 260, kFpsBoxH = 70;
// The script's frame-rate dialog: its body below a title strip at most this
// high, with a pixel of outline around both, also left out of the comparison.
constexpr int kTitleMax = 48;
constexpr demo::DialogBox kDialogBox = {demo::DIALOG.x - 2, demo::DIALOG.y - 2, demo::DIALOG.w + 4,
                                        demo::DIALOG.h + kTitleMax + 4};

struct Frame {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(int i) const { return &rgba[(size_t)i * 4]; }
  int pixels() const { return w * h; }
};

bool load(const std::string& path, Frame& f) {
  IMAGE_DATAS img;
  if (READ_PNG(path.c_str(), &img, 0) != 0 || !img.data) return false;
  f.w = img.width;
  f.h = img.height;
  f.rgba.assign(img.data, img.data + (size_t)img.width * img.height * 4);
  free(img.data);
  img.data = nullptr;
  return true;
}

// Kinds of surface told apart by the direction of a pixel's colour (its
// channels over the largest one), which the light's strength does not
// change: the four wall hues, the floor's two checker colours, the cube's
// orange, or other.
enum Kind { WALL0, WALL1, WALL2, WALL3, FLOOR, CUBE, OTHER };

Kind kind_of(const uint8_t* p) {
  const int m = std::max({p[0], p[1], p[2]});
  if (m < 24) return OTHER;  // too dark to tell
  const float c[3] = {p[0] / (float)m, p[1] / (float)m, p[2] / (float)m};
  struct Ref {
    Kind kind;
    float r, g, b;
  };
  std::vector<Ref> refs;
  for (int k = 0; k < 4; k++) {
    const demo::Hue& h = demo::WALL_HUES[k];
    const float hm = (float)std::max({h.r, h.g, h.b});
    refs.push_back({Kind(WALL0 + k), h.r / hm, h.g / hm, h.b / hm});
  }
  refs.push_back({FLOOR, 1.0f, 0.9f, 0.7f});      // 200 180 140
  refs.push_back({FLOOR, 1.0f, 0.833f, 0.667f});  // 120 100 80
  refs.push_back({CUBE, 1.0f, 0.583f, 0.125f});   // 240 140 30
  for (const Ref& r : refs) {
    const float d = std::fabs(c[0] - r.r) + std::fabs(c[1] - r.g) + std::fabs(c[2] - r.b);
    if (d < 0.12f) return r.kind;
  }
  return OTHER;
}

// The script's text overlay: the horizontal centre of its text at frame
// `frame` (pixels; LOOP draws it with the key-frame clock at
// OVERLAY_KEYS_PER_FRAME x (frame - 1), wrapped every OVERLAY_KEYS keys,
// sliding from OVERLAY_FROM to OVERLAY_REST over the first key), the top
// of its line, and the band it stays inside on its way.
constexpr int kOverlayHalfWidth = 200, kOverlayHeight = 70;
float overlay_centre(const Frame& f, int frame) {
  const float keys = std::fmod(demo::OVERLAY_KEYS_PER_FRAME * float(frame - 1), float(demo::OVERLAY_KEYS));
  const float t = std::min(keys, 1.0f);
  const float pos = demo::OVERLAY_FROM[0] + (demo::OVERLAY_REST[0] - demo::OVERLAY_FROM[0]) * t;
  return (pos + 1) * float(f.w / 2);
}
float overlay_top(const Frame& f) { return (demo::OVERLAY_REST[1] + 1) * float(f.h / 2); }
struct Band {
  int x0, y0, x1, y1;
};
Band overlay_band(const Frame& f) {
  return {int((demo::OVERLAY_FROM[0] + 1) * float(f.w / 2)) - kOverlayHalfWidth, int(overlay_top(f)) - 4,
          int((demo::OVERLAY_REST[0] + 1) * float(f.w / 2)) + kOverlayHalfWidth, int(overlay_top(f)) + kOverlayHeight};
}

// ImageMagick's drawing that blacks out the frame-rate text, the script's
// dialog, its text overlay and its exposure view, which only the player
// draws (TheExposureViewShowsTheFrameThroughItsCurve looks at the view).
std::string overlays_blacked(const Frame& f) {
  auto rectangle = [](int x0, int y0, int x1, int y1) {
    return "-draw 'rectangle " + std::to_string(x0) + "," + std::to_string(y0) + " " + std::to_string(x1) + "," +
           std::to_string(y1) + "'";
  };
  const Band t = overlay_band(f);
  const demo::ExposureBox e = demo::ExposureView(f.w, f.h);
  return "-fill black " + rectangle(0, f.h - kFpsBoxH, kFpsBoxW, f.h) + " " +
         rectangle(e.x - 1, e.y - 1, e.x + e.w, e.y + e.h) + " " +
         rectangle(kDialogBox.x, kDialogBox.y, kDialogBox.x + kDialogBox.w, kDialogBox.y + kDialogBox.h) + " " +
         rectangle(t.x0, t.y0, t.x1, t.y1);
}

// Pixel (x, y) of f lies in the script's exposure view (or its outline).
bool in_exposure_view(const Frame& f, int x, int y) {
  const demo::ExposureBox e = demo::ExposureView(f.w, f.h);
  return x >= e.x - 1 && x <= e.x + e.w && y >= e.y - 1 && y <= e.y + e.h;
}

// The pixel sets shadow_region.py gives for demo_direct's picture
// `direct_png` (which demo_direct wrote with its casters beside it), by
// name: "inside" and "outside" the cube's shadow on the floor, and
// "shadowed", every room pixel in or near any shape's shadow.
std::map<std::string, std::vector<int>> shadow_regions(const std::string& direct_png) {
  // One run of the script for each picture: the suite's cases share them.
  static std::map<std::string, std::map<std::string, std::vector<int>>> done;
  if (done.count(direct_png)) return done[direct_png];
  const std::string out = direct_png + ".regions.txt";
  std::map<std::string, std::vector<int>>& sets = done[direct_png];
  if (!qor_peer::Succeeds("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/player/shadow_region.py '" + direct_png +
                     ".shadow.json' '" + out + "'"))
    return sets;
  std::ifstream in(out);
  std::string name;
  size_t n = 0;
  while (in >> name >> n) {
    std::vector<int>& v = sets[name];
    v.resize(n);
    for (int& i : v) in >> i;
  }
  return sets;
}

// demo_direct's picture of frame `frame` at the size of f drawn with
// `flags` ("start-camera", "no-clones", ...: the counter-examples of the
// checks, none for the scene as the script has it), and the screen boxes
// it printed ("name x0 y0 x1 y1" lines). The pictures the suite's cases
// read are drawn by one run of demo_direct (one GL context and one start
// of numpy for them all), the first time one is asked for; one asked for
// beyond them has a run of its own. The cases share them.
struct Direct {
  std::string png, boxes;
};
struct DirectPicture {
  int frame;
  const char* flags;
};
constexpr DirectPicture kDirectPictures[] = {{kFrames, ""},
                                             {1, ""},
                                             {kEarlyFrame, ""},
                                             {kSwingFrame, ""},
                                             {kSwingFrame, "start-camera"},
                                             {kFrames, "no-clones"},
                                             {kFrames, "no-tints"},
                                             {kFrames, "unlagged"},
                                             {kFrames, "no-torus-tint"}};
std::string direct_png(const fs::path& dir, const Frame& f, int frame, const std::string& flags) {
  std::string tag = flags.empty() ? "" : "_" + flags;
  std::replace(tag.begin(), tag.end(), ' ', '_');
  return (dir / ("direct_" + std::to_string(f.w) + "x" + std::to_string(f.h) + "_" + std::to_string(frame) + tag +
                 ".png")).string();
}
const Direct& direct_picture(const fs::path& dir, const Frame& f, int frame, const std::string& flags) {
  static std::map<std::string, Direct> done;
  static std::map<std::string, bool> batched;
  const std::string tool = "'" + (fs::path(QOR_BINARY_DIR) / "tests/player/demo_direct").string() + "' " +
                           std::to_string(f.w) + " " + std::to_string(f.h);
  const std::string batch = direct_png(dir, f, 0, "");
  if (!batched[batch]) {
    batched[batch] = true;
    std::string cmd = tool;
    for (const DirectPicture& p : kDirectPictures)
      cmd += std::string(&p == kDirectPictures ? "" : " +") + " " + std::to_string(p.frame) + " '" +
             direct_png(dir, f, p.frame, p.flags) + "' " + p.flags;
    // Its output: a "picture N" line before the boxes of each.
    std::istringstream said(qor_test::run_output(cmd));
    std::vector<std::string> boxes(std::size(kDirectPictures));
    int at = -1;
    for (std::string line; std::getline(said, line);) {
      if (sscanf(line.c_str(), "picture %d", &at) == 1) continue;
      if (at >= 0 && at < int(boxes.size())) boxes[size_t(at)] += line + "\n";
    }
    for (size_t n = 0; n < boxes.size(); n++) {
      const std::string png = direct_png(dir, f, kDirectPictures[n].frame, kDirectPictures[n].flags);
      done[png] = {png, boxes[n]};
    }
  }
  const std::string png = direct_png(dir, f, frame, flags);
  auto at = done.find(png);
  if (at == done.end())
    at = done.emplace(png, Direct{png, qor_test::run_output(tool + " " + std::to_string(frame) + " '" + png + "' " +
                                                            flags)}).first;
  EXPECT_TRUE(fs::exists(png)) << png;
  return at->second;
}
const Direct& direct_frame(const fs::path& dir, const Frame& f, int frame) {
  return direct_picture(dir, f, frame, "");
}

// The ceiling's pixels of demo_direct's frame `direct_png` (which wrote the
// view beside it), `margin` in from the walls, each with the light's term
// and the value that ceiling_light.py computes the load's lightmap gives its
// point (the term over the scene's ambient grey) and the factor by which the
// lightmapped draw multiplies texel x lightmap there.
struct CeilingPixel {
  int i = 0;
  float light = 0, map = 0, factor = 0;
};
std::vector<CeilingPixel> ceiling_light(const std::string& direct_png, float margin) {
  const std::string out = direct_png + ".ceiling.txt";
  std::vector<CeilingPixel> pixels;
  if (!qor_peer::Succeeds("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/player/ceiling_light.py '" + direct_png +
                     ".shadow.json' " + std::to_string(demo::CEILING_Y) + " " +
                     std::to_string(demo::DEMO_LIGHT_ATTENUATION) + " 12 '" + out + "' " + std::to_string(margin) +
                     " " + std::to_string(demo::DEMO_AMBIENT)))
    return pixels;
  std::ifstream in(out);
  CeilingPixel p;
  while (in >> p.i >> p.light >> p.map >> p.factor) pixels.push_back(p);
  return pixels;
}

// A copy of a PNG with the given pixels black.
bool blacked_copy(const std::string& from, const std::string& to, const std::vector<int>& pixels) {
  IMAGE_DATAS img;
  if (READ_PNG(from.c_str(), &img, 0) != 0 || !img.data) return false;
  for (int i : pixels)
    if (i >= 0 && i < img.width * img.height) memset(img.data + (size_t)i * 4, 0, 3);
  img.alpha = 0;
  const bool ok = SAVE_PNG(to.c_str(), &img, 0) == 0;
  free(img.data);
  img.data = nullptr;
  return ok;
}

// A run of the player writing frames into a scratch folder of the suite's
// own (each suite's pictures and the reference pictures drawn for them stay
// apart when one process runs several suites).
class HeadlessRun : public testing::Test {
 protected:
  static void Open(const std::string& suite) {
    dir_ = fs::path(QOR_BINARY_DIR) / ("headless_" + suite + "_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::ofstream(conf()) << kDemoConf;
  }
  // A run of `frames` frames writing the last one, the first and `more`.
  // llvmpipe draws without worker threads (LP_NUM_THREADS=0): the pictures
  // are the same bit for bit, and where the tests run side by side, one
  // process to a core, the threads only add switching (about a fifth of the
  // run's time on one core).
  static bool headless(int run, int frames, const std::string& more = "", const char* size = kFrameSize) {
    const fs::path exe = fs::path(QOR_BINARY_DIR) / "player/QORPlayer/QORHeadless";
    return qor_test::run("SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 '" + exe.string() + "' --conf '" + conf() +
                         "' --size " + size + " " + std::to_string(frames) + " '" + last(run) + "' '" + first(run) + "'" + more + " 2>'" +
                         log() + "'");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string last(int run) { return (dir_ / ("last" + std::to_string(run) + ".png")).string(); }
  static std::string first(int run) { return (dir_ / ("first" + std::to_string(run) + ".png")).string(); }
  static std::string early() { return (dir_ / "early.png").string(); }
  static std::string same() { return (dir_ / "same.png").string(); }
  static std::string swing() { return (dir_ / "swing.png").string(); }
  static std::string log() { return (dir_ / "stderr.txt").string(); }
  static std::string conf() { return (dir_ / "player.conf").string(); }
  void SetUp() override {
    ASSERT_TRUE(ok_) << qor_test::read_text(log());
    // Every check below reads frames of the demo's script running.
    ASSERT_EQ(qor_test::read_text(log()).find("script"), std::string::npos) << qor_test::read_text(log());
  }

  static inline fs::path dir_;
  static inline bool ok_ = true;
};

// The checks of the last frame, the early frame and the swing's far end:
// one run of kFrames frames, which writes the early frame and the swing's
// far end on its way.
class Headless : public HeadlessRun {
 protected:
  static void SetUpTestSuite() {
    Open("last");
    ok_ = headless(0, kFrames,
                   " " + std::to_string(kEarlyFrame) + " '" + early() + "' " + std::to_string(kSwingFrame) + " '" +
                       swing() + "'");
  }
};

// Two runs give the same pictures: the first run goes a frame past
// kSameFrame and writes it on its way, the second ends on it. Neither
// needs the frames the other checks read, so the two stop early and run
// beside the long run.
class HeadlessTwoRuns : public HeadlessRun {
 protected:
  static void SetUpTestSuite() {
    Open("two");
    ok_ = headless(0, kSameFrame + 1, " " + std::to_string(kSameFrame) + " '" + same() + "'", kTwoRunsSize);
  }
};

TEST_F(Headless, PicturesPassPngcheckAndIdentify) {
  if (!qor_test::have_tool("pngcheck") || !qor_test::have_tool("identify"))
    QOR_SKIP_OR_FAIL("pngcheck or ImageMagick missing");
  EXPECT_TRUE(qor_test::run("pngcheck -q '" + last(0) + "' '" + first(0) + "' '" + early() + "' '" + swing() + "'"));
  Frame f;
  ASSERT_TRUE(load(last(0), f));
  const std::string size = qor_test::run_output("identify -format '%wx%h' '" + last(0) + "'");
  EXPECT_EQ(size, std::to_string(f.w) + "x" + std::to_string(f.h));
  EXPECT_EQ(size, kFrameSize) << "the frame size asked for";
}

TEST_F(HeadlessTwoRuns, PicturesPassPngcheckAndTwoRunsAgree) {
  if (!qor_test::have_tool("pngcheck") || !qor_test::have_tool("compare"))
    QOR_SKIP_OR_FAIL("pngcheck or ImageMagick missing");
  EXPECT_TRUE(qor_test::run("pngcheck -q '" + last(0) + "' '" + first(0) + "' '" + same() + "'"));
  // ImageMagick counts the pixels that differ: none between two runs, in
  // the first frame and in the frame the second run ends on.
  ASSERT_TRUE(headless(1, kSameFrame, "", kTwoRunsSize)) << qor_test::read_text(log());
  for (const auto& [one, other] : {std::pair{first(0), first(1)}, std::pair{same(), last(1)}}) {
    const std::string ae = qor_test::run_output("compare -metric AE '" + one + "' '" + other + "' null: 2>&1");
    EXPECT_EQ(ae, "0") << ae << ": " << other;
  }
}

std::vector<int> mirror_pixels(const fs::path& dir, const Frame& f);
std::vector<int> effect_pixels(const fs::path& dir, const Frame& f, int frame, bool moving_only = false);
std::vector<int> clone_pixels(const fs::path& dir, const Frame& f, int frame);

// The last frame against the same scene drawn straight through the 3D API
// from the generator's meshes, at the same size and the same script time.
// The direct drawing has no shadows, so both pictures are compared outside
// the room pixels that shadow_region.py finds in or near a shape's shadow
// (cast from the light by shapely); there the two differ only where texture
// sampling on the round shapes does and where the light's falloff is
// interpolated differently (below).
TEST_F(Headless, LastFrameMatchesTheSceneDrawnDirectly) {
  if (!qor_test::have_tool("compare")) QOR_SKIP_OR_FAIL("ImageMagick missing");
  Frame f;
  ASSERT_TRUE(load(last(0), f));
  const std::string direct = direct_frame(dir_, f, kFrames).png;
  ASSERT_TRUE(fs::exists(direct));
  std::vector<int> shadowed = shadow_regions(direct)["shadowed"];
  ASSERT_GT(shadowed.size(), 1000u);
  ASSERT_LT(shadowed.size(), size_t(f.pixels() / 4));
  // The ceiling shows its computed lightmap, which the direct drawing does
  // not have: it is left out here and checked on its own below.
  const std::vector<CeilingPixel> ceiling = ceiling_light(direct, -0.1f);
  ASSERT_GT(ceiling.size(), 1000u);
  for (const CeilingPixel& c : ceiling) shadowed.push_back(c.i);
  const std::vector<int> mirror = mirror_pixels(dir_, f);
  ASSERT_FALSE(mirror.empty());
  shadowed.insert(shadowed.end(), mirror.begin(), mirror.end());
  // The fire, the smoke and the bolt, which the direct drawing leaves out
  // (TheFireSmokeAndBoltShowInTheirBoxes looks at them).
  const std::vector<int> effects = effect_pixels(dir_, f, kFrames);
  ASSERT_FALSE(effects.empty());
  shadowed.insert(shadowed.end(), effects.begin(), effects.end());
  // The clones' grid, compared on its own (TheTorusClonesLieInTheirGrid).
  const std::vector<int> clones = clone_pixels(dir_, f, kFrames);
  shadowed.insert(shadowed.end(), clones.begin(), clones.end());
  const std::string unshadowed = (dir_ / "unshadowed.png").string(),
                    direct_unshadowed = (dir_ / "direct_unshadowed.png").string();
  ASSERT_TRUE(blacked_copy(last(0), unshadowed, shadowed));
  ASSERT_TRUE(blacked_copy(direct, direct_unshadowed, shadowed));
  const std::string masked = (dir_ / "masked.png").string(), direct_masked = (dir_ / "direct_masked.png").string();
  ASSERT_TRUE(qor_test::run("convert '" + unshadowed + "' " + overlays_blacked(f) + " '" + masked + "'"));
  ASSERT_TRUE(qor_test::run("convert '" + direct_unshadowed + "' " + overlays_blacked(f) + " '" + direct_masked + "'"));
  const std::string ae =
      qor_test::run_output("compare -metric AE -fuzz 5% '" + masked + "' '" + direct_masked + "' null: 2>&1");
  char* end = nullptr;
  const double differing = std::strtod(ae.c_str(), &end);
  ASSERT_NE(end, ae.c_str()) << ae;
  // The player lights the room per pixel through the scene's effects, the
  // direct drawing per vertex: across the far wall's bricks the two differ
  // by about the fuzz, on about 1 % of the frame.
  EXPECT_LT(differing, f.pixels() / 50.0) << ae;
}

// The room's point light throws the turning cube's shadow onto the floor.
// shadow_region.py casts the cube's placed corners from the light onto the
// floor plane and takes their hull with shapely: floor pixels (by their hue
// in the direct drawing, which has no shadows) well inside that outline are
// much darker in the player's last frame than those in a ring just outside
// it, both kept off the other shapes' shadows. The direct drawing, lit the
// same but unshadowed, shows no such step.
TEST_F(Headless, TheCubesShadowDarkensTheFloorInsideItsProjectedOutline) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 with numpy and shapely is needed");
  Frame f, d;
  ASSERT_TRUE(load(last(0), f));
  const std::string direct = direct_frame(dir_, f, kFrames).png;
  ASSERT_TRUE(load(direct, d));
  ASSERT_EQ(d.pixels(), f.pixels());
  auto sets = shadow_regions(direct);
  // Mean brightness (largest channel) over the floor pixels of a set.
  auto mean = [&](const Frame& fr, const std::vector<int>& set, int& floor) {
    double sum = 0;
    floor = 0;
    for (int i : set) {
      if (i < 0 || i >= d.pixels() || kind_of(d.at(i)) != FLOOR) continue;
      const uint8_t* p = fr.at(i);
      sum += std::max({p[0], p[1], p[2]});
      floor++;
    }
    return floor ? sum / floor : 0.0;
  };
  int in_floor = 0, out_floor = 0;
  const double in = mean(f, sets["inside"], in_floor), out = mean(f, sets["outside"], out_floor);
  ASSERT_GT(in_floor, 1000) << "the outline's floor is out of view";
  ASSERT_GT(out_floor, 1000);
  // The shadow is the light's term taken away, well under a quarter of the
  // lit level beside it, and keeps the scene's ambient grey: dark but not
  // black, above half the darker checker texel (120) in that grey.
  EXPECT_GT(out, 60.0);
  EXPECT_LT(in, 0.25 * out) << in << " inside against " << out << " outside";
  EXPECT_GT(in, 0.5 * 120 * demo::DEMO_AMBIENT) << in << " inside against " << out << " outside";
  int n = 0;
  const double direct_in = mean(d, sets["inside"], n), direct_out = mean(d, sets["outside"], n);
  EXPECT_GT(direct_in, 0.7 * direct_out) << direct_in << " against " << direct_out;
}

// The package stores no lightmap page (Demo.DecoderReadsTheCommittedPackage
// checks it), so the load computes the lightmap of the ceiling, the one
// surface of the room not lit through the effects, from the light over the
// scene's ambient grey. ceiling_light.py gives each ceiling pixel the value
// that lightmap holds at the pixel's point, the ambient grey plus
// cos / (attenuation x distance), by numpy: where it is not saturated the
// pixel follows it as a power of one (the texel times the map; the light
// through the effects would fall as the cosine alone, a power near one
// half), the ceiling over the light is near white and far from it at the
// ambient's level, dark but not black. The brightness itself is the
// lightmapped draw's: 2 x texel x lightmap x the dot product of the flat
// bump texel and the direction map, which ceiling_light.py gives as each
// pixel's factor (1.41 to 2); the median pixel over that product is 1
// within 0.12, which covers the checker's two texels (215 and 190, taken
// as their mean) and the 16 x 16 lightmap read at its nearest texel.
// Texel x lightmap alone (no factor) puts the median near 1.47.
TEST_F(Headless, TheCeilingShowsTheLightmapTheLoadComputedFromTheLight) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 with numpy is needed");
  Frame f;
  ASSERT_TRUE(load(last(0), f));
  const std::string direct = direct_frame(dir_, f, kFrames).png;
  ASSERT_TRUE(fs::exists(direct));
  const std::vector<CeilingPixel> ceiling = ceiling_light(direct, 0.3f);
  ASSERT_GT(ceiling.size(), size_t(f.pixels() / 20)) << "the ceiling is out of view";
  constexpr double kTexel = 0.5 * (215 + 190);
  // log(pixel / factor) against log(lightmap) over the unsaturated pixels,
  // and each one's share of the draw's product. The ambient grey narrows
  // the map's range there (0.17 to 0.55), over which the checker's two
  // texels and the nearest-texel read scatter the pixels: a correlation
  // above 0.9.
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  int n = 0, over = 0, far = 0;
  double over_sum = 0, far_sum = 0, far_drawn = 0;
  std::vector<double> shares;
  for (const CeilingPixel& c : ceiling) {
    if (in_exposure_view(f, c.i % f.w, c.i / f.w)) continue;
    const uint8_t* p = f.at(c.i);
    const int m = std::max({p[0], p[1], p[2]});
    if (c.light >= 0.9f) over_sum += m, over++;
    if (c.light < 0.03f) far_sum += m, far_drawn += kTexel * c.map * c.factor, far++;
    if (c.light < 0.02f || c.light > 0.4f || m < 8 || m > 245) continue;
    const double x = std::log(c.map), y = std::log(m / c.factor);
    sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
    n++;
    shares.push_back(m / (kTexel * c.map * c.factor));
  }
  ASSERT_GT(n, 10000);
  ASSERT_GT(over, 500);
  ASSERT_GT(far, 5000);
  const double cov = sxy - sx * sy / n, vx = sxx - sx * sx / n, vy = syy - sy * sy / n;
  const double slope = cov / vx, correlation = cov / std::sqrt(vx * vy);
  EXPECT_NEAR(slope, 1.0, 0.12);
  EXPECT_GT(correlation, 0.9);
  EXPECT_GT(over_sum / over, 200.0);
  // Far from the light the ceiling shows the ambient's share of the draw,
  // well under the level over the light.
  EXPECT_NEAR(far_sum / far, far_drawn / far, 0.12 * far_drawn / far);
  EXPECT_LT(far_sum / far, 0.3 * over_sum / over);
  std::nth_element(shares.begin(), shares.begin() + shares.size() / 2, shares.end());
  EXPECT_NEAR(shares[shares.size() / 2], 1.0, 0.12);
}

// The screen boxes demo_direct prints for frame `frame` at the frame's
// size, by name ("tree", "figure", "blob").
struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

std::map<std::string, Box> direct_boxes(const fs::path& dir, const Frame& f, int frame) {
  std::istringstream in(direct_frame(dir, f, frame).boxes);
  std::map<std::string, Box> out;
  std::string name;
  Box b;
  while (in >> name >> b.x0 >> b.y0 >> b.x1 >> b.y1) out[name] = b;
  return out;
}

bool in_box(const std::map<std::string, Box>& boxes, const char* name, int x, int y) {
  const auto b = boxes.find(name);
  return b != boxes.end() && b->second.holds(x, y);
}

// The demo's tree in the player's last frame: its leaf green shows inside
// the screen box of the tree's corners (projected by demo_direct with the
// same camera), and nowhere else but the dialog, whose button is green,
// the mirror, which shows the green wall across the room, and the exposure
// view, which shows the whole room small.
TEST_F(Headless, TheTreesLeavesShowInsideItsProjectedBox) {
  Frame f;
  ASSERT_TRUE(load(last(0), f));
  const std::string line = direct_frame(dir_, f, kFrames).boxes;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_EQ(sscanf(line.c_str(), "tree %d %d %d %d", &x0, &y0, &x1, &y1), 4) << line;
  const std::map<std::string, Box> boxes = direct_boxes(dir_, f, kFrames);
  int inside = 0, outside = 0;
  for (int y = 0; y < f.h; y++)
    for (int x = 0; x < f.w; x++) {
      const uint8_t* p = f.at(y * f.w + x);
      if (!(p[1] > 60 && p[1] > 3 * p[0] && p[1] > 3 * p[2])) continue;
      if (x >= kDialogBox.x && x <= kDialogBox.x + kDialogBox.w && y >= kDialogBox.y &&
          y <= kDialogBox.y + kDialogBox.h)
        continue;
      if (in_box(boxes, "mirror", x, y) || in_exposure_view(f, x, y)) continue;
      (x >= x0 && x <= x1 && y >= y0 && y <= y1 ? inside : outside)++;
    }
  EXPECT_GT(inside, 10);
  EXPECT_EQ(outside, 0);
}

// The pixels of the mirror's screen box, which demo_direct leaves open
// (the background shows through the back wall there): the comparisons with
// its picture leave them out, and TheMirrorShowsTheCubeWhereItsImageStands
// looks at them.
std::vector<int> mirror_pixels(const fs::path& dir, const Frame& f) {
  std::map<std::string, Box> boxes = direct_boxes(dir, f, kFrames);
  std::vector<int> out;
  if (!boxes.count("mirror")) return out;
  const Box& m = boxes["mirror"];
  for (int y = std::max(m.y0, 0); y <= std::min(m.y1, f.h - 1); y++)
    for (int x = std::max(m.x0, 0); x <= std::min(m.x1, f.w - 1); x++) out.push_back(y * f.w + x);
  return out;
}

// The screen box of the glowing torus widened by the glow's reach (and a
// pixel for the filtering): the glow adds nothing outside it.
Box glow_box(const std::map<std::string, Box>& boxes, const Frame& f) {
  const auto at = boxes.find("glow_torus");
  if (at == boxes.end()) return {};
  const int reach = int(std::ceil(demo::GLOW_REACH * float(f.w))) + 1;
  const Box& b = at->second;
  return {b.x0 - reach, b.y0 - reach, b.x1 + reach, b.y1 + reach};
}

// The pixels of the screen boxes of the fire, the smoke, the bolt, the
// glowing torus with its glow, the cloud layer and the grass at frame
// `frame`, which demo_direct does not draw: the comparisons with its
// pictures leave them out. The cloud layer and the grass stand still:
// comparisons of two frames from one place (`moving_only`) keep their boxes.
std::vector<int> effect_pixels(const fs::path& dir, const Frame& f, int frame, bool moving_only) {
  std::map<std::string, Box> boxes = direct_boxes(dir, f, frame);
  if (boxes.count("glow_torus")) boxes["glow"] = glow_box(boxes, f);
  std::vector<int> out;
  for (const char* name : {"fire", "smoke", "bolt", "glow", "clouds", "grass"}) {
    if (moving_only && (!strcmp(name, "clouds") || !strcmp(name, "grass"))) continue;
    if (!boxes.count(name)) continue;
    const Box& b = boxes[name];
    for (int y = std::max(b.y0, 0); y <= std::min(b.y1, f.h - 1); y++)
      for (int x = std::max(b.x0, 0); x <= std::min(b.x1, f.w - 1); x++) out.push_back(y * f.w + x);
  }
  return out;
}

// The pixels of the screen box of the clones' grid at frame `frame`, whose
// tints and mipmapped stripes TheTorusClonesLieInTheirGrid and
// EachCloneShowsTheTintItsPreShaderGivesIt compare on their own.
std::vector<int> clone_pixels(const fs::path& dir, const Frame& f, int frame) {
  std::map<std::string, Box> boxes = direct_boxes(dir, f, frame);
  std::vector<int> out;
  if (!boxes.count("clones")) return out;
  const Box& b = boxes["clones"];
  for (int y = std::max(b.y0, 0); y <= std::min(b.y1, f.h - 1); y++)
    for (int x = std::max(b.x0, 0); x <= std::min(b.x1, f.w - 1); x++) out.push_back(y * f.w + x);
  return out;
}

// Pixels of a colour whose direction (channels over the largest) is the
// hue's, as lighting leaves it.
bool of_hue(const uint8_t* p, demo::Hue h) {
  const int m = std::max({p[0], p[1], p[2]});
  if (m < 24) return false;
  const float hm = float(std::max({h.r, h.g, h.b}));
  return std::fabs(p[0] / float(m) - h.r / hm) + std::fabs(p[1] / float(m) - h.g / hm) +
             std::fabs(p[2] / float(m) - h.b / hm) <
         0.12f;
}

int count_in(const Frame& f, const Box& b, demo::Hue h) {
  int n = 0;
  for (int y = std::max(b.y0, 0); y <= std::min(b.y1, f.h - 1); y++)
    for (int x = std::max(b.x0, 0); x <= std::min(b.x1, f.w - 1); x++) n += of_hue(f.at(y * f.w + x), h);
  return n;
}

// The skinned figure and the metaball blob the script makes: their hues
// show inside their screen boxes (demo_direct projects the figure's
// vertices as numpy deforms them, and the blob's), in the first frame and
// the last; and the figure walked between the early frame and the last:
// the pixels of its hue moved. (The first and the last frame are three
// whole walking cycles apart, less two frames' steps: the figure's poses
// there are nearly the same.)
TEST_F(Headless, TheWalkingFigureAndTheBlobShowInsideTheirBoxes) {
  Frame a, b, e;
  ASSERT_TRUE(load(first(0), a));
  ASSERT_TRUE(load(last(0), b));
  ASSERT_TRUE(load(early(), e));
  auto early = direct_boxes(dir_, a, 1), late = direct_boxes(dir_, b, kFrames);
  for (auto* boxes : {&early, &late})
    for (const char* name : {"figure", "blob"}) ASSERT_TRUE(boxes->count(name)) << name;
  const int area = (late["figure"].x1 - late["figure"].x0) * (late["figure"].y1 - late["figure"].y0);
  EXPECT_GT(count_in(a, early["figure"], demo::FIGURE_HUE), area / 10);
  EXPECT_GT(count_in(b, late["figure"], demo::FIGURE_HUE), area / 10);
  const int blob = (late["blob"].x1 - late["blob"].x0) * (late["blob"].y1 - late["blob"].y0);
  EXPECT_GT(count_in(b, late["blob"], demo::BLOB_HUE), blob / 4);
  EXPECT_GT(count_in(a, early["blob"], demo::BLOB_HUE), blob / 4);
  // Nothing else in the frame is of the figure's hue (but the edges of the
  // red frame-rate text and the dialog, blended into the background, the
  // mirror, which shows the room's images, the tinted clones and the
  // magenta text overlay's blended edges, the figure's clones and the exposure view, which
  // shows the whole room small), and the figure's pixels changed
  // between the early frame and the last.
  const Box fps = {0, b.h - kFpsBoxH, kFpsBoxW, b.h},
            dialog = {kDialogBox.x, kDialogBox.y, kDialogBox.x + kDialogBox.w, kDialogBox.y + kDialogBox.h};
  const Band text = overlay_band(b);
  int outside = 0, moved = 0;
  for (int y = 0; y < b.h; y++)
    for (int x = 0; x < b.w; x++) {
      const bool was = of_hue(e.at(y * e.w + x), demo::FIGURE_HUE), is = of_hue(b.at(y * b.w + x), demo::FIGURE_HUE);
      outside += is && !late["figure"].holds(x, y) && !fps.holds(x, y) && !dialog.holds(x, y) &&
                 !late["fire"].holds(x, y) && !late["smoke"].holds(x, y) && !late["bolt"].holds(x, y) &&
                 !late["mirror"].holds(x, y) && !late["clones"].holds(x, y) && !late["figure64"].holds(x, y) &&
                 !late["figure65"].holds(x, y) && !in_exposure_view(b, x, y) &&
                 !(x >= text.x0 && x <= text.x1 && y >= text.y0 && y <= text.y1);
      moved += was != is;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(moved, area / 50);
}

// The mirror in the back wall shows the turning cube: inside the mirror's
// screen box, the cube's orange stands inside the screen box of the cube's
// vertices mirrored in the mirror's plane (demo_direct's), over a good
// part of where that box and the mirror's overlap, and hardly anywhere
// else in the mirror's box but where the cube itself stands in front.
TEST_F(Headless, TheMirrorShowsTheCubeWhereItsImageStands) {
  constexpr demo::Hue kCubeOrange = {240, 140, 30};
  Frame f;
  ASSERT_TRUE(load(last(0), f));
  std::map<std::string, Box> boxes = direct_boxes(dir_, f, kFrames);
  for (const char* name : {"mirror", "cube", "mirrored_cube"}) ASSERT_TRUE(boxes.count(name)) << name;
  const Box m = boxes["mirror"], image = boxes["mirrored_cube"], cube = boxes["cube"];
  const Box both = {std::max(m.x0, image.x0), std::max(m.y0, image.y0), std::min(m.x1, image.x1),
                    std::min(m.y1, image.y1)};
  const int area = (both.x1 - both.x0 + 1) * (both.y1 - both.y0 + 1);
  ASSERT_GT(area, 400) << "the cube's image is out of the mirror";
  int inside = 0, stray = 0;
  for (int y = std::max(m.y0, 0); y <= std::min(m.y1, f.h - 1); y++)
    for (int x = std::max(m.x0, 0); x <= std::min(m.x1, f.w - 1); x++) {
      if (!of_hue(f.at(y * f.w + x), kCubeOrange)) continue;
      if (both.holds(x, y)) inside++;
      else if (!cube.holds(x, y)) stray++;
    }
  // The cube's checker is half orange, half white.
  EXPECT_GT(inside, area / 8);
  EXPECT_LT(stray, inside / 20 + 10);
}

// The pixels where a headless frame and demo_direct's picture differ beyond
// the 5 % fuzz, by ImageMagick, with the player's overlays and the shadowed
// room pixels blacked out in both: white in a mask, the rest black.
// With `blur`, both are blurred by that sigma first (ImageMagick's -blur),
// which compares what a texture's fine stripes average to where one
// drawing samples them through mipmaps and the other does not. With
// `hue_only`, both then get one lightness (HSL's, at a half) and are
// compared by hue and saturation within an 8 % fuzz: a shadow the direct
// drawing does not cast darkens a surface without turning its hue.
// The cases compare one frame with several drawings under the same pixels
// and settings, and some make the same comparison: each side is prepared
// (blacked, blurred, converted) once, and each comparison made once, for
// the suite's cases to share.
Frame differing(const fs::path& dir, const Frame& f, const std::string& frame_png, const std::string& direct_png,
                const std::vector<int>& shadowed, float blur = 0, bool hue_only = false) {
  static std::map<std::string, std::string> prepared;
  static std::map<std::string, Frame> compared;
  std::string settings = std::to_string(f.w) + "x" + std::to_string(f.h) + " " + std::to_string(blur) +
                         (hue_only ? " hue " : " all ");
  if (!shadowed.empty())
    settings.append(reinterpret_cast<const char*>(shadowed.data()), shadowed.size() * sizeof(int));
  const std::string comparison = frame_png + "\n" + direct_png + "\n" + settings;
  if (auto done = compared.find(comparison); done != compared.end()) return done->second;
  std::string blurred = blur > 0 ? " -blur 0x" + std::to_string(blur) : "";
  if (hue_only) blurred += " -colorspace HSL -channel B -evaluate set 50% +channel";
  // Each prepared picture has a name of its own: the same picture may be
  // prepared under other pixels or settings.
  auto prepare = [&](const std::string& png) {
    auto [at, fresh] = prepared.emplace(png + "\n" + settings, "");
    if (!fresh) return at->second;
    at->second = (dir / ("prepared_" + std::to_string(prepared.size()) + ".png")).string();
    EXPECT_TRUE(blacked_copy(png, at->second, shadowed));
    EXPECT_TRUE(qor_test::run("convert '" + at->second + "' " + overlays_blacked(f) + blurred + " '" + at->second +
                              "'"));
    return at->second;
  };
  const std::string a = prepare(frame_png), b = prepare(direct_png);
  const std::string mask = (dir / ("mask_" + std::to_string(compared.size()) + ".png")).string();
  qor_test::run_output(std::string("compare -fuzz ") + (hue_only ? "8" : "5") + "% -metric AE '" + a + "' '" + b +
                       "' -compose src -highlight-color white -lowlight-color black 'PNG32:" + mask + "' 2>&1");
  Frame m;
  EXPECT_TRUE(load(mask, m)) << mask;
  compared[comparison] = m;
  return m;
}

int count_white(const Frame& f, const Box& b) {
  int n = 0;
  for (int y = std::max(b.y0, 0); y <= std::min(b.y1, f.h - 1); y++)
    for (int x = std::max(b.x0, 0); x <= std::min(b.x1, f.w - 1); x++) n += f.at(y * f.w + x)[0] > 127;
  return n;
}

// The three shapes the script's physics drops onto the floor. demo_direct
// draws them at rest (the lowest vertex on the floor, x, z and rotation as
// they start) and gives their screen boxes. At the early frame each is
// still high above its resting place: the headless frame differs from the
// direct picture inside the resting box (the shape is not there yet) and
// above it (it is there). By the last frame each has come to rest: inside
// each resting box the two agree but for thin borders.
TEST_F(Headless, TheDroppedShapesFallFromAboveAndRestOnTheFloor) {
  if (!qor_test::have_tool("compare")) QOR_SKIP_OR_FAIL("ImageMagick missing");
  Frame e, l;
  ASSERT_TRUE(load(early(), e));
  ASSERT_TRUE(load(last(0), l));
  auto at_early = direct_boxes(dir_, e, kEarlyFrame), at_last = direct_boxes(dir_, l, kFrames);
  auto direct_png = [&](int frame) { return direct_frame(dir_, frame == kEarlyFrame ? e : l, frame).png; };
  // At rest the shapes' shadows (the direct drawing's, cast by shapely) are
  // left out; the early frame is compared whole, its shadows only adding to
  // the difference the falling shapes make.
  std::vector<int> shadowed = shadow_regions(direct_png(kFrames))["shadowed"];
  ASSERT_FALSE(shadowed.empty());
  const std::vector<int> mirror = mirror_pixels(dir_, l), effects = effect_pixels(dir_, l, kFrames);
  shadowed.insert(shadowed.end(), mirror.begin(), mirror.end());
  shadowed.insert(shadowed.end(), effects.begin(), effects.end());
  const Frame early_diff = differing(dir_, e, early(), direct_png(kEarlyFrame), {});
  const Frame last_diff = differing(dir_, l, last(0), direct_png(kFrames), shadowed);
  ASSERT_EQ(early_diff.pixels(), e.pixels());
  ASSERT_EQ(last_diff.pixels(), l.pixels());
  for (const char* name : {"pyramid", "prism", "torus"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(at_early.count(name) && at_last.count(name));
    const Box rest = at_last[name];
    EXPECT_EQ(at_early[name].y0, rest.y0) << "the direct drawing shows the rest at every frame";
    const int area = (rest.x1 - rest.x0 + 1) * (rest.y1 - rest.y0 + 1);
    ASSERT_GT(area, 200);
    // Everything above the resting box, in its columns.
    const Box above = {rest.x0, 0, rest.x1, rest.y0 - 1};
    const int early_in = count_white(early_diff, rest), early_above = count_white(early_diff, above);
    const int last_in = count_white(last_diff, rest);
    EXPECT_GT(early_in, area / 5) << "not yet at rest";
    EXPECT_GT(early_above, area / 5) << "above its rest";
    // The border: where texture sampling differs (the turning cube stands
    // in the torus's box) and the physics' contact margin.
    EXPECT_LT(last_in, area / 10) << "at rest";
  }
}

// demo_direct's picture of frame `frame` drawn with `flags` ("start-camera",
// "no-clones"): the counter-examples of the orbit and clone checks.
std::string direct_variant(const fs::path& dir, const Frame& f, int frame, const std::string& flags) {
  return direct_picture(dir, f, frame, flags).png;
}

// The screen's orbit angle demo_direct drew frame `frame` at.
int direct_orbit(const fs::path& dir, const Frame& f, int frame) {
  const std::string& out = direct_frame(dir, f, frame).boxes;
  const size_t at = out.find("orbit ");
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

// The script swings the camera's orbit: at frame kSwingFrame, at the
// swing's far end on the right wall's side (the shapes at rest by then),
// the player's frame matches demo_direct's drawing at the
// orbit's angle (outside the shadows and overlays, as the last frame does)
// and not its drawing from the start-up camera. One swing takes as many
// frames as lie between the early frame and the last, so those two show
// the room from the same place (FramesShowTheLitRoomAndTheTurningCube
// compares them pixel for pixel).
TEST_F(Headless, TheCameraSwingsOnItsOrbit) {
  if (!qor_test::have_tool("compare")) QOR_SKIP_OR_FAIL("ImageMagick missing");
  const std::string swing_png = swing();
  Frame f, l;
  ASSERT_TRUE(load(swing_png, f));
  ASSERT_TRUE(load(last(0), l));
  EXPECT_EQ(direct_orbit(dir_, l, kFrames), direct_orbit(dir_, l, kEarlyFrame));
  EXPECT_LT(direct_orbit(dir_, f, kSwingFrame), 512 - 40) << "the swing's far end";
  const std::string orbiting = direct_frame(dir_, f, kSwingFrame).png;
  const std::string fixed = direct_variant(dir_, f, kSwingFrame, "start-camera");
  std::vector<int> shadowed = shadow_regions(orbiting)["shadowed"];
  ASSERT_GT(shadowed.size(), 1000u);
  for (const CeilingPixel& c : ceiling_light(orbiting, -0.1f)) shadowed.push_back(c.i);
  for (int i : effect_pixels(dir_, f, kSwingFrame)) shadowed.push_back(i);
  for (int i : clone_pixels(dir_, f, kSwingFrame)) shadowed.push_back(i);
  std::map<std::string, Box> boxes = direct_boxes(dir_, f, kSwingFrame);
  ASSERT_TRUE(boxes.count("mirror"));
  const Box& m = boxes["mirror"];
  for (int y = std::max(m.y0, 0); y <= std::min(m.y1, f.h - 1); y++)
    for (int x = std::max(m.x0, 0); x <= std::min(m.x1, f.w - 1); x++) shadowed.push_back(y * f.w + x);
  const Box all = {0, 0, f.w - 1, f.h - 1};
  const int near = count_white(differing(dir_, f, swing_png, orbiting, shadowed), all);
  const int far = count_white(differing(dir_, f, swing_png, fixed, shadowed), all);
  EXPECT_LT(near, f.pixels() / 50);
  EXPECT_GT(far, 4 * near + f.pixels() / 50) << near << " against the orbit, " << far << " against the start";
}

// The 64 clones of the torus OPEN lays on the floor: inside the screen box
// of their grid the last frame matches demo_direct's drawing with the
// clones (each the torus's mesh at the clone's matrix) and differs from its
// drawing without them over a good part of the box. The clones' effect
// samples the torus's fine stripes through mipmaps, demo_direct's draw
// without: both pictures are compared blurred (kCloneBlur). The clones
// stand in the room and cast the room's light's shadows onto the floor
// round them, which demo_direct does not draw: the pictures are compared
// by hue (a tenth of the box may differ, as the shadows' edges blur).
TEST_F(Headless, TheTorusClonesLieInTheirGrid) {
  if (!qor_test::have_tool("compare")) QOR_SKIP_OR_FAIL("ImageMagick missing");
  Frame l;
  ASSERT_TRUE(load(last(0), l));
  std::map<std::string, Box> boxes = direct_boxes(dir_, l, kFrames);
  ASSERT_TRUE(boxes.count("clones"));
  const Box grid = boxes["clones"];
  const int area = (grid.x1 - grid.x0 + 1) * (grid.y1 - grid.y0 + 1);
  ASSERT_GT(area, 5000) << "the grid is out of view";
  const std::vector<int> effects = effect_pixels(dir_, l, kFrames);
  const int with =
      count_white(differing(dir_, l, last(0), direct_frame(dir_, l, kFrames).png, effects, kCloneBlur, true), grid);
  const int without = count_white(
      differing(dir_, l, last(0), direct_variant(dir_, l, kFrames, "no-clones"), effects, kCloneBlur, true), grid);
  EXPECT_LT(with, area / 10);
  EXPECT_GT(without, area / 4) << with << " pixels differ with the clones";
}

// The clones' pre-shader tints each clone through their script effect
// (red along the grid's columns, green along its rows): inside the grid's
// box the last frame matches demo_direct's clones with their tints, and
// differs from its clones drawn untinted over a good part of the box
// (compared by hue, as TheTorusClonesLieInTheirGrid says why).
TEST_F(Headless, EachCloneShowsTheTintItsPreShaderGivesIt) {
  if (!qor_test::have_tool("compare")) QOR_SKIP_OR_FAIL("ImageMagick missing");
  Frame l;
  ASSERT_TRUE(load(last(0), l));
  std::map<std::string, Box> boxes = direct_boxes(dir_, l, kFrames);
  ASSERT_TRUE(boxes.count("clones"));
  const Box grid = boxes["clones"];
  const int area = (grid.x1 - grid.x0 + 1) * (grid.y1 - grid.y0 + 1);
  const std::vector<int> effects = effect_pixels(dir_, l, kFrames);
  const int tinted =
      count_white(differing(dir_, l, last(0), direct_frame(dir_, l, kFrames).png, effects, kCloneBlur, true), grid);
  const int untinted = count_white(
      differing(dir_, l, last(0), direct_variant(dir_, l, kFrames, "no-tints"), effects, kCloneBlur, true), grid);
  EXPECT_LT(tinted, area / 10);
  EXPECT_GT(untinted, area / 4) << tinted << " pixels differ with the tints";
}

// The figure's two clones walk its keys FIGURE_CLONE_LAG keys behind it:
// each shows the figure's hue inside the screen box of its vertices as
// demo_direct deforms them at the clone's point of the walk, and there the
// pixels of the figure's hue in the last frame lie inside the clone's
// silhouette in demo_direct's drawing of the clones so deformed, far more
// than inside its silhouette drawn in the figure's own pose (unlagged): the
// clone walks in a pose of its own, not the figure's (nor the other
// clone's: they share the tree). (Only the player's shadows darken parts
// of the clones: the pixels of the hue are compared one way.)
TEST_F(Headless, TheFiguresClonesWalkBehindItInTheirOwnBoxes) {
  Frame l, lagged, unlagged;
  ASSERT_TRUE(load(last(0), l));
  ASSERT_TRUE(load(direct_frame(dir_, l, kFrames).png, lagged));
  ASSERT_TRUE(load(direct_variant(dir_, l, kFrames, "unlagged"), unlagged));
  std::map<std::string, Box> boxes = direct_boxes(dir_, l, kFrames);
  // The glowing torus's halo, which demo_direct does not draw, brightens
  // the head of the nearer clone.
  const Box glow = glow_box(boxes, l);
  for (int k = 0; k < demo::FIGURE_CLONES; k++) {
    const std::string name = "figure" + std::to_string(demo::FIGURE_CLONE + k);
    SCOPED_TRACE(name);
    ASSERT_TRUE(boxes.count(name));
    const Box& b = boxes[name];
    const int area = (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1);
    ASSERT_GT(area, 500) << "out of view";
    EXPECT_GT(count_in(l, b, demo::FIGURE_HUE), area / 10);
    int own = 0, figures = 0;
    for (int y = std::max(b.y0, 0); y <= std::min(b.y1, l.h - 1); y++)
      for (int x = std::max(b.x0, 0); x <= std::min(b.x1, l.w - 1); x++) {
        const int i = y * l.w + x;
        if (glow.holds(x, y)) continue;
        if (!of_hue(l.at(i), demo::FIGURE_HUE)) continue;
        own += !of_hue(lagged.at(i), demo::FIGURE_HUE);
        figures += !of_hue(unlagged.at(i), demo::FIGURE_HUE);
      }
    EXPECT_GT(figures, area / 40);
    EXPECT_LT(own * 4, figures) << own << " pixels outside the clone's own pose";
  }
}

// The torus draws through its script effect (its shader contexts, texel x
// TORUS_TINT): on the torus's own pixels (where demo_direct's torus with
// the tint and its torus in the room's light differ plainly, off the fire
// and the smoke) the last frame's colour lies nearer the tinted torus than
// the lit one. (The player samples the torus's fine stripes through
// mipmaps and demo_direct does not, so the tinted pair is near, not equal.)
TEST_F(Headless, TheTorusShowsItsShaderContextsTint) {
  Frame l, tinted, lit;
  ASSERT_TRUE(load(last(0), l));
  std::map<std::string, Box> boxes = direct_boxes(dir_, l, kFrames);
  ASSERT_TRUE(boxes.count("torus"));
  const Box box = boxes["torus"];
  ASSERT_TRUE(load(direct_frame(dir_, l, kFrames).png, tinted));
  ASSERT_TRUE(load(direct_variant(dir_, l, kFrames, "no-torus-tint"), lit));
  std::vector<bool> effect(size_t(l.pixels()), false);
  for (int i : effect_pixels(dir_, l, kFrames)) effect[size_t(i)] = true;
  const Box glow = glow_box(boxes, l);
  auto distance = [](const uint8_t* p, const uint8_t* q) {
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
  };
  int own = 0, nearer_tinted = 0;
  for (int y = std::max(box.y0, 0); y <= std::min(box.y1, l.h - 1); y++)
    for (int x = std::max(box.x0, 0); x <= std::min(box.x1, l.w - 1); x++) {
      const int i = y * l.w + x;
      if (effect[size_t(i)] || glow.holds(x, y) || distance(tinted.at(i), lit.at(i)) < 60) continue;
      own++;
      nearer_tinted += distance(l.at(i), tinted.at(i)) < distance(l.at(i), lit.at(i));
    }
  // A share of the frame (150 pixels of a 921 x 652 frame).
  ASSERT_GT(own, l.pixels() / 4000) << "the torus is out of view";
  EXPECT_GT(nearer_tinted, 9 * own / 10) << "of " << own;
}

// The fire and the smoke over the torus and the thunderbolt by the back
// wall, which demo_direct does not draw, show inside the boxes it gives
// them (what they change elsewhere is held by the comparisons that leave
// the boxes out): the fire adds warm light to the frame, the smoke greys
// what is behind it, and the bolt adds its pale blue ribbon.
TEST_F(Headless, TheFireSmokeAndBoltShowInTheirBoxes) {
  Frame l, d;
  ASSERT_TRUE(load(last(0), l));
  ASSERT_TRUE(load(direct_frame(dir_, l, kFrames).png, d));
  ASSERT_EQ(d.pixels(), l.pixels());
  std::map<std::string, Box> boxes = direct_boxes(dir_, l, kFrames);
  for (const char* name : {"fire", "smoke", "bolt"}) ASSERT_TRUE(boxes.count(name)) << name;
  auto count = [&](const Box& b, auto test) {
    int n = 0;
    for (int y = std::max(b.y0, 0); y <= std::min(b.y1, l.h - 1); y++)
      for (int x = std::max(b.x0, 0); x <= std::min(b.x1, l.w - 1); x++) n += test(l.at(y * l.w + x), d.at(y * l.w + x), x, y);
    return n;
  };
  auto gain = [](const uint8_t* p, const uint8_t* q, int c) { return int(p[c]) - int(q[c]); };
  // Added light: brighter than the unlit drawing, warm for the fire,
  // blue rising most for the bolt.
  const int fire = count(boxes["fire"], [&](const uint8_t* p, const uint8_t* q, int, int) {
    return gain(p, q, 0) + gain(p, q, 1) + gain(p, q, 2) > 90 && gain(p, q, 0) > gain(p, q, 2);
  });
  const int bolt = count(boxes["bolt"], [&](const uint8_t* p, const uint8_t* q, int x, int y) {
    return !boxes["smoke"].holds(x, y) && gain(p, q, 2) > 60 && gain(p, q, 2) >= gain(p, q, 0);
  });
  // Greyed: the channels drawn together, away from the fire.
  const int smoke = count(boxes["smoke"], [&](const uint8_t* p, const uint8_t* q, int x, int y) {
    if (boxes["fire"].holds(x, y)) return false;
    const int spread_p = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
    const int spread_q = std::max({q[0], q[1], q[2]}) - std::min({q[0], q[1], q[2]});
    return spread_p + 20 < spread_q;
  });
  EXPECT_GT(fire, 40) << "fire";
  EXPECT_GT(smoke, 50) << "smoke";
  EXPECT_GT(bolt, 15) << "bolt";
}

// The second torus, which the script draws through its own effect and
// makes the frame's glow function, shows in its effect's hue inside its
// screen box, brightened by its own glow, and the glow spreads a halo of
// that hue around it within the blur's reach: pixels outside the torus's
// box that are brighter than demo_direct's picture (which draws neither),
// red and green risen over blue as the hue has them. The frame at the far
// end of the camera's swing shows the same.
TEST_F(Headless, TheSecondTorusGlowsWithinTheBlursReach) {
  const std::pair<std::string, int> shots[] = {{last(0), kFrames}, {swing(), kSwingFrame}};
  for (const auto& [png, frame] : shots) {
    Frame l, d;
    ASSERT_TRUE(load(png, l)) << png;
    ASSERT_TRUE(load(direct_frame(dir_, l, frame).png, d));
    ASSERT_EQ(d.pixels(), l.pixels());
    std::map<std::string, Box> boxes = direct_boxes(dir_, l, frame);
    ASSERT_TRUE(boxes.count("glow_torus")) << frame;
    const Box torus = boxes["glow_torus"], glow = glow_box(boxes, l);
    // As far again beyond the reach: the glow adds nothing there.
    const int reach = glow.x1 - torus.x1;
    const Box beyond = {glow.x0 - reach, glow.y0 - reach, glow.x1 + reach, glow.y1 + reach};
    int hued = 0, halo = 0, outside = 0;
    for (int y = std::max(beyond.y0, 0); y <= std::min(beyond.y1, l.h - 1); y++)
      for (int x = std::max(beyond.x0, 0); x <= std::min(beyond.x1, l.w - 1); x++) {
        const uint8_t *p = l.at(y * l.w + x), *q = d.at(y * l.w + x);
        // The hue's red and green, saturated by the glow over it.
        if (torus.holds(x, y)) {
          hued += p[0] >= 250 && p[1] >= 235 && p[2] + 60 < p[1];
          continue;
        }
        const int r = int(p[0]) - q[0], g = int(p[1]) - q[1], b = int(p[2]) - q[2];
        const bool risen = r + g > 20 && r >= b && g >= b;
        if (glow.holds(x, y)) halo += risen;
        else outside += risen;
      }
    const int side = std::min(torus.x1 - torus.x0, torus.y1 - torus.y0);
    EXPECT_GT(hued, side * side / 8) << "the torus in its hue, frame " << frame;
    EXPECT_GT(halo, side * 4) << "its glow around it, frame " << frame;
    EXPECT_LE(outside, side / 2) << "no glow beyond its reach, frame " << frame;
  }
}

// The cloud layer under the ceiling and the grass on the lawn, which OPEN
// makes from the embedded density map and the floor's lawn faces and
// demo_direct does not draw, show inside the boxes it gives them: near
// white puffs well above the unclouded drawing, and blades of the grass's
// hue where the drawing shows the floor. The cloud row's draws from the
// sequence's start reach the map's bright cells (CloudMap puts them where
// those draws land): at least CLOUD_SPOTS puffs' worth of white.
TEST_F(Headless, TheCloudsAndTheGrassShowInTheirBoxes) {
  Frame l, d;
  ASSERT_TRUE(load(last(0), l));
  ASSERT_TRUE(load(direct_frame(dir_, l, kFrames).png, d));
  ASSERT_EQ(d.pixels(), l.pixels());
  std::map<std::string, Box> boxes = direct_boxes(dir_, l, kFrames);
  for (const char* name : {"clouds", "grass"}) ASSERT_TRUE(boxes.count(name)) << name;
  auto count = [&](const Box& b, auto test) {
    int n = 0;
    for (int y = std::max(b.y0, 0); y <= std::min(b.y1, l.h - 1); y++)
      for (int x = std::max(b.x0, 0); x <= std::min(b.x1, l.w - 1); x++) n += test(l.at(y * l.w + x), d.at(y * l.w + x));
    return n;
  };
  const int white = count(boxes["clouds"], [](const uint8_t* p, const uint8_t* q) {
    const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
    return lo > 200 && hi - lo < 24 && lo > std::max({q[0], q[1], q[2]}) + 40;
  });
  const int blades = count(boxes["grass"], [](const uint8_t* p, const uint8_t* q) {
    return of_hue(p, demo::GRASS_HUE) && !of_hue(q, demo::GRASS_HUE);
  });
  // A puff is CLOUD_PUFF across its radius: some hundreds of pixels each
  // at the room's distance; the blades a few dozen each.
  EXPECT_GT(white, 300 * demo::CLOUD_SPOTS) << "clouds";
  EXPECT_GT(blades, 100) << "grass";
}

// The script's text overlay: magenta text inside its band in the first,
// the early and the last frame, nowhere else; centred where the key-frame
// clock puts it (sliding in at the first and the early frame, at rest by
// the last), within the few pixels the glyphs' own bearings move it.
TEST_F(Headless, TheTextOverlaySlidesInAndRests) {
  struct Shot {
    std::string png;
    int frame;
  } shots[] = {{first(0), 1}, {early(), kEarlyFrame}, {last(0), kFrames}};
  auto magenta = [](const uint8_t* p) { return p[0] > 240 && p[1] < 30 && p[2] > 240; };
  std::vector<float> centres;
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.frame);
    Frame f;
    ASSERT_TRUE(load(s.png, f));
    const Band b = overlay_band(f);
    int inside = 0, outside = 0, x0 = f.w, x1 = -1, y0 = f.h;
    for (int y = 0; y < f.h; y++)
      for (int x = 0; x < f.w; x++) {
        if (!magenta(f.at(y * f.w + x))) continue;
        if (x < b.x0 || x > b.x1 || y < b.y0 || y > b.y1) {
          outside++;
          continue;
        }
        inside++;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y);
      }
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(outside, 0);
    EXPECT_NEAR(0.5f * float(x0 + x1), overlay_centre(f, s.frame), 8.0f);
    EXPECT_GE(float(y0), overlay_top(f) - 2);
    centres.push_back(0.5f * float(x0 + x1));
  }
  // The slide: the last frame's text stands well to the right of the early one's.
  ASSERT_EQ(centres.size(), 3u);
  EXPECT_GT(centres[2] - centres[1], 80.0f);
}

TEST_F(Headless, FrameRateTextStandsAtTheBottomLeft) {
  Frame f;
  ASSERT_TRUE(load(last(0), f));
  auto red = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        const uint8_t* p = f.at(y * f.w + x);
        n += p[0] > 200 && p[1] < 40 && p[2] < 40;
      }
    return n;
  };
  // Glyph strokes fill a good part of the box; the rest of the frame's
  // bottom rows and the top of the frame hold no such red.
  EXPECT_GT(red(0, f.h - kFpsBoxH, kFpsBoxW, f.h), kFpsBoxW * kFpsBoxH / 20);
  // The dialog's title strip is reddish; the exposure view shows the red wall.
  EXPECT_EQ(red(kDialogBox.x + kDialogBox.w, 0, demo::ExposureView(f.w, f.h).x - 1, kFpsBoxH), 0);
  EXPECT_EQ(red(kFpsBoxW, f.h - kFpsBoxH, f.w, f.h), 0);
}

// The script's dialog over the frame: a reddish title strip, a dark grey
// body, white text where the frame-rate label and the title stand, and the
// green "Pause" button; the label reads the same in the first and the last
// frame (the headless frame time is fixed).
TEST_F(Headless, TheScriptsDialogShowsTheFrameRateAndItsButton) {
  Frame first_frame, f;
  ASSERT_TRUE(load(first(0), first_frame));
  ASSERT_TRUE(load(last(0), f));
  const demo::DialogBox d = demo::DIALOG;
  auto count = [&](const Frame& fr, int x0, int y0, int x1, int y1, auto test) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += test(fr.at(y * fr.w + x));
    return n;
  };
  auto reddish = [](const uint8_t* p) { return p[0] > p[1] + 40 && p[0] > p[2] + 40; };
  auto dark_grey = [](const uint8_t* p) {
    return std::max({p[0], p[1], p[2]}) < 70 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 12;
  };
  auto white = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
  auto green = [](const uint8_t* p) { return p[1] > p[0] + 60 && p[1] > p[2] + 60; };
  // The title strip: the rows from the dialog's top down to the first body row.
  int title = 0;
  while (title < kTitleMax && count(f, d.x + 2, d.y + title, d.x + d.w - 2, d.y + title + 1, dark_grey) < d.w / 2)
    title++;
  ASSERT_GT(title, 8) << "no title strip";
  ASSERT_LT(title, kTitleMax);
  const int body = d.y + title;
  EXPECT_GT(count(f, d.x + 2, d.y + 1, d.x + d.w - 2, body, reddish), (d.w - 4) * (title - 1) / 2);
  EXPECT_GT(count(f, d.x + 2, body + 64, d.x + d.w - 2, body + d.h - 2, dark_grey), (d.w - 4) * (d.h - 66) * 9 / 10);
  EXPECT_GT(count(f, d.x + 2, d.y + 1, d.x + d.w - 2, body, white), 20) << "the title";
  const demo::DialogBox b = demo::PAUSE_BUTTON;
  EXPECT_GT(count(f, d.x + b.x + 2, body + b.y + 2, d.x + b.x + b.w - 2, body + b.y + b.h - 2, green),
            (b.w - 4) * (b.h - 4) / 3);
  // The label's text: white strokes in its row, the same strokes in both
  // frames. (The dialog's body lets a trace of the scene through, which
  // the camera's swing moves: the strokes are compared, not the pixels.)
  const int label = count(f, d.x + 8, body + 8, d.x + 168, body + 28, white);
  EXPECT_GT(label, 30);
  int same = 0;
  for (int y = body + 8; y < body + 28; y++)
    for (int x = d.x + 8; x < d.x + 168; x++) same += white(f.at(y * f.w + x)) == white(first_frame.at(y * f.w + x));
  EXPECT_EQ(same, 160 * 20);
}

// The brightest a shadowed room pixel gets: the brightest texel (255) in the
// scene's ambient colour, with a margin for the interpolated bricks.
constexpr int kShadowLevel = int(1.3f * 255 * demo::DEMO_AMBIENT);

// The early frame against the last, which the camera's swing shows from
// the same place (one swing lies between them): the cube turns TURN_SPEED
// (2.3) degrees a frame, so by the last frame it has turned nearly half a
// turn, which its square sides and checker would hide; from the early
// frame it is 5 degrees off that.
TEST_F(Headless, FramesShowTheLitRoomAndTheTurningCube) {
  Frame a, b;
  ASSERT_TRUE(load(early(), a));
  ASSERT_TRUE(load(last(0), b));
  ASSERT_EQ(a.w, b.w);
  ASSERT_EQ(a.h, b.h);
  ASSERT_GT(a.pixels(), 0);

  // Not the clear colour: no single colour covers most of the frame.
  std::map<uint32_t, int> colours;
  for (int i = 0; i < b.pixels(); i++) {
    const uint8_t* p = b.at(i);
    colours[p[0] | p[1] << 8 | p[2] << 16]++;
  }
  int most = 0;
  for (auto& [c, n] : colours) most = std::max(most, n);
  EXPECT_GT(colours.size(), 64u);
  EXPECT_LT(most, b.pixels() / 2);

  // The fire, the smoke and the bolt change from frame to frame: their
  // boxes are left out of the comparison of the two frames.
  std::vector<char> effect(size_t(b.pixels()), 0);
  for (int i : effect_pixels(dir_, b, kFrames, true)) effect[size_t(i)] = 1;
  std::vector<int> count(OTHER + 1, 0);
  std::vector<int> brightest(OTHER + 1, 0);
  int room_same = 0, room_changed = 0, cube_changed = 0;
  for (int i = 0; i < b.pixels(); i++) {
    const uint8_t* pa = a.at(i);
    const uint8_t* pb = b.at(i);
    const Kind ka = kind_of(pa), kb = kind_of(pb);
    count[kb]++;
    brightest[kb] = std::max({brightest[kb], int(pb[0]), int(pb[1]), int(pb[2])});
    if (effect[size_t(i)]) continue;
    const bool same = std::abs(pa[0] - pb[0]) + std::abs(pa[1] - pb[1]) + std::abs(pa[2] - pb[2]) <= 6;
    // The shapes fall and the cube turns between the two frames, and their
    // shadows move with them: a room pixel at the ambient level in either
    // frame lies in a shadow and is not counted.
    const bool lit = std::max({pa[0], pa[1], pa[2]}) >= kShadowLevel && std::max({pb[0], pb[1], pb[2]}) >= kShadowLevel;
    if (ka <= FLOOR && ka == kb && lit) (same ? room_same : room_changed)++;
    if ((ka == CUBE || kb == CUBE) && !same) cube_changed++;
  }
  // The orbit camera stands outside the corner of the front and right
  // walls, which it sees from behind (culled): the back and left walls face
  // it, each in its hue and lit well above the ambient level.
  const int visible_minimum = b.pixels() / 50;
  for (int k : {WALL0, WALL3}) {
    EXPECT_GT(count[k], visible_minimum) << "wall " << k;
    EXPECT_GT(brightest[k], 150) << "wall " << k;
  }
  EXPECT_GT(count[FLOOR], visible_minimum);
  EXPECT_GT(count[CUBE], b.pixels() / 500);
  // The cube has turned; the room pixels seen in both frames stayed.
  EXPECT_GT(cube_changed, b.pixels() / 1000);
  EXPECT_GT(room_same, b.pixels() / 10);
  EXPECT_LE(room_changed, room_same / 200);
}

// A frame size that is not W x H with both sides 16 to 8192 is refused
// before anything starts.
TEST(HeadlessSize, AMalformedSizeIsRefused) {
  const fs::path exe = fs::path(QOR_BINARY_DIR) / "player/QORPlayer/QORHeadless";
  for (const char* size : {"15x100", "100x15", "8193x100", "640", "640x", "x480", "640x480x", "640y480", "-640x480",
                           " 640x480", "640x 480", "+640x480"}) {
    SCOPED_TRACE(size);
    const std::string said = qor_test::run_output("SDL_VIDEODRIVER=offscreen '" + exe.string() + "' --size '" +
                                                  size + "' 1 /dev/null 2>&1; echo \"status $?\"");
    EXPECT_NE(said.find("--size must be WxH"), std::string::npos) << said;
    EXPECT_NE(said.find("status 2"), std::string::npos) << said;
  }
}

// The frame counts are digits only, as the player's own options are.
TEST(HeadlessSize, FrameCountsAreDigitsOnly) {
  const fs::path exe = fs::path(QOR_BINARY_DIR) / "player/QORPlayer/QORHeadless";
  struct Case {
    const char* args;
    const char* said;
  } cases[] = {{"' 5' /dev/null", "FRAMES must be"}, {"'+5' /dev/null", "FRAMES must be"},
               {"'' /dev/null", "FRAMES must be"},  {"99999999999999999999 /dev/null", "FRAMES must be"},
               {"5 /dev/null /dev/null ' 2' /dev/null", "N must be"}, {"5 /dev/null /dev/null 6 /dev/null", "N must be"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string said =
        qor_test::run_output("SDL_VIDEODRIVER=offscreen '" + exe.string() + "' " + c.args + " 2>&1; echo \"status $?\"");
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_NE(said.find("status 2"), std::string::npos) << said;
  }
}

// An OPEN that never returns does not hang the start-up: the statement
// budget ends it with one fault naming OPEN, and the frames are drawn
// without the script.
TEST(HeadlessBudget, AnEndlessOpenIsEndedAndTheFramesFollow) {
  char tmpl[] = "/tmp/qor_headless_XXXXXX";
  const fs::path scratch = mkdtemp(tmpl);
  const fs::path exe = scratch / "QORHeadless", resources = scratch / "Contents/Resources";
  fs::copy_file(fs::path(QOR_BINARY_DIR) / "player/QORPlayer/QORHeadless", exe);
  fs::create_directories(resources / "data");
  std::ofstream(resources / "data/player.conf") << "data/scene.qor\ndata\nwindow\n";
  TestPackageOptions o;
  o.script = "int n;\nint OPEN()\n{\n  while (1)\n  {\n    n = n + 1;\n  }\n}\n"
             "int LOOP()\n{\n}\nint CLOSE()\n{\n}\n";
  ASSERT_TRUE(WriteTestPackage((resources / "data/scene.qor").string(), o));
  const fs::path last = scratch / "last.png", log = scratch / "stderr.txt";
  EXPECT_TRUE(qor_test::run("SDL_VIDEODRIVER=offscreen XDG_DATA_HOME='" + (scratch / "home").string() + "' '" +
                            exe.string() + "' 3 '" + last.string() + "' 2>'" + log.string() + "'"))
      << qor_test::read_text(log.string());
  EXPECT_TRUE(fs::exists(last));
  const std::string e = qor_test::read_text(log.string());
  const std::string told = "QORPlayer: script fault in OPEN, line 6: Statement budget exhausted.\n";
  const size_t at = e.find(told);
  EXPECT_NE(at, std::string::npos) << e;
  EXPECT_EQ(e.find(told, at + 1), std::string::npos) << e;
  // The frames say so too: one yellow line at the top, which no key took
  // away in a headless run.
  Frame f;
  ASSERT_TRUE(load(last.string(), f));
  int yellow = 0;
  for (int i = 0; i < 40 * f.w && i < f.pixels(); i++) yellow += f.at(i)[0] > 200 && f.at(i)[1] > 200 && f.at(i)[2] < 80;
  EXPECT_GT(yellow, 200) << "the notice of the budget stop";
  fs::remove_all(scratch);
}

// --conf names the configuration a run reads in place of the bundle's
// data/player.conf, whose lines it reads the same way (against
// Contents/Resources): with the bundle's file naming a package that is not
// there, the run plays the one --conf names, and without --conf it stops
// on the bundle's file.
TEST(HeadlessConf, TheGivenConfigurationIsPlayedWhateverTheBundlesNames) {
  char tmpl[] = "/tmp/qor_headless_conf_XXXXXX";
  const fs::path scratch = mkdtemp(tmpl);
  const fs::path exe = scratch / "QORHeadless", resources = scratch / "Contents/Resources";
  fs::copy_file(fs::path(QOR_BINARY_DIR) / "player/QORPlayer/QORHeadless", exe);
  fs::create_directories(resources / "data");
  std::ofstream(resources / "data/player.conf") << "data/mine.qor\ndata\nwindow\n";
  ASSERT_TRUE(WriteTestPackage((resources / "data/scene.qor").string(), TestPackageOptions{}));
  const std::string own = (scratch / "own.conf").string();
  std::ofstream(own) << kDemoConf;
  const struct {
    std::string args, said;
    int status;
  } cases[] = {
      {"--conf '" + own + "' ", "QORPlayer: running " + (resources / "data/scene.qor").string(), 0},
      {"", "data/mine.qor", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string log = (scratch / "stderr.txt").string();
    const int status = std::system(("SDL_VIDEODRIVER=offscreen XDG_DATA_HOME='" + (scratch / "home").string() + "' '" +
                                    exe.string() + "' " + c.args + "2 '" + (scratch / "last.png").string() + "' 2>'" +
                                    log + "'").c_str());
    const std::string e = qor_test::read_text(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status << "\n" << e;
    EXPECT_NE(e.find(c.said), std::string::npos) << e;
  }
  fs::remove_all(scratch);
}

}  // namespace

namespace {

// The progress pictures of a load of the bundled demo, written by
// QORHeadless --load-frames: ImageMagick reads the length of the black fill
// along the middle row of the progress bar (0.4 of the width, from 0.3 of
// it, at 0.95 of the height) in each. The fill starts empty, never shrinks,
// grows in many steps (the package's stages, then the lighting the load
// computes) with no step taking most of the bar, and ends full.
TEST(HeadlessLoad, TheSplashBarAdvancesWithTheLoadsSteps) {
  if (!qor_test::have_tool("identify")) QOR_SKIP_OR_FAIL("ImageMagick's identify is needed");
  char tmpl[] = "/tmp/qor_load_frames_XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path exe = fs::path(QOR_BINARY_DIR) / "player/QORPlayer/QORHeadless";
  const std::string log = (dir / "stderr.txt").string(), conf = (dir / "player.conf").string();
  std::ofstream(conf) << kDemoConf;
  ASSERT_TRUE(qor_test::run("SDL_VIDEODRIVER=offscreen XDG_DATA_HOME='" + (dir / "home").string() + "' '" +
                            exe.string() + "' --conf '" + conf + "' --load-frames '" + dir.string() + "' 1 '" + (dir / "last.png").string() +
                            "' 2>'" + log + "'"))
      << qor_test::read_text(log);
  Frame first;
  ASSERT_TRUE(load((dir / "load-000.png").string(), first));
  const int x0 = first.w * 3 / 10, bar = first.w * 4 / 10, row = first.h * 95 / 100;
  std::istringstream said(qor_test::run_output(
      "identify -format '%[fx:round(w*(1-mean))]\\n' '" + (dir / "load-*.png").string() + "[" + std::to_string(bar) +
      "x1+" + std::to_string(x0) + "+" + std::to_string(row) + "]'"));
  std::vector<int> fill;
  for (int n; said >> n;) fill.push_back(n);
  ASSERT_GE(fill.size(), 10u) << qor_test::read_text(log);
  std::string seen;
  for (int n : fill) seen += std::to_string(n) + " ";
  EXPECT_LE(fill.front(), bar / 50) << seen;
  EXPECT_GE(fill.back(), bar - 12) << seen;
  int steps = 0;
  for (size_t i = 1; i < fill.size(); i++) {
    EXPECT_GE(fill[i], fill[i - 1]) << "picture " << i << ": " << seen;
    EXPECT_LT(fill[i] - fill[i - 1], bar * 2 / 5) << "picture " << i << ": " << seen;
    steps += fill[i] > fill[i - 1];
  }
  EXPECT_GE(steps, 8) << seen;
  fs::remove_all(dir);
}

}  // namespace

namespace {

// The script's exposure view at the top right of the last frame: the
// scene drawn again at a quarter of the frame's size and shown through the
// exposure curve its own measure drives. exposure_view.py (numpy) takes
// the frame's blocks under each pixel of the view as the view before the
// curve, leaving out what the view does not share with the frame (the
// overlays, the glow, which the script adds after the view, the particles'
// boxes and the plain background, which the view shows as the environment
// sphere): the curve with a fitted p1 matches the view far better than the
// pixels left as they are; p1 brightens the dark room; and p1 is the one
// that the view's own exposure (its mean luminance with the curve undone)
// drives, (EXPOSURE_TARGET - exposure) / 255.
TEST_F(Headless, TheExposureViewShowsTheFrameThroughItsCurve) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 with numpy is needed");
  Frame f;
  ASSERT_TRUE(load(last(0), f));
  const demo::ExposureBox e = demo::ExposureView(f.w, f.h);
  ASSERT_GT(e.w, 50);
  ASSERT_GT(e.h, 50);
  std::vector<bool> out(size_t(f.pixels()), false);
  auto leave_box = [&](int x0, int y0, int x1, int y1) {
    for (int y = std::max(y0, 0); y <= std::min(y1, f.h - 1); y++)
      for (int x = std::max(x0, 0); x <= std::min(x1, f.w - 1); x++) out[size_t(y * f.w + x)] = true;
  };
  leave_box(e.x - 1, e.y - 1, e.x + e.w, e.y + e.h);
  leave_box(0, f.h - kFpsBoxH, kFpsBoxW, f.h);
  leave_box(kDialogBox.x, kDialogBox.y, kDialogBox.x + kDialogBox.w, kDialogBox.y + kDialogBox.h);
  const Band t = overlay_band(f);
  leave_box(t.x0, t.y0, t.x1, t.y1);
  for (int i : effect_pixels(dir_, f, kFrames)) out[size_t(i)] = true;
  // The player's plain background, 0.2, 0.2, 0.25.
  for (int i = 0; i < f.pixels(); i++) {
    const uint8_t* p = f.at(i);
    if (std::abs(p[0] - 51) <= 6 && std::abs(p[1] - 51) <= 6 && std::abs(p[2] - 64) <= 6) out[size_t(i)] = true;
  }
  const std::string raw = (dir_ / "exposure_frame.rgba").string(), excluded = (dir_ / "exposure_out.txt").string(),
                    result = (dir_ / "exposure_view.txt").string();
  {
    std::ofstream r(raw, std::ios::binary);
    r.write(reinterpret_cast<const char*>(f.rgba.data()), std::streamsize(f.rgba.size()));
    std::ofstream x(excluded);
    for (int i = 0; i < f.pixels(); i++)
      if (out[size_t(i)]) x << i << "\n";
  }
  ASSERT_TRUE(qor_peer::Succeeds("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/player/exposure_view.py '" + raw + "' " +
                            std::to_string(f.w) + " " + std::to_string(f.h) + " " + std::to_string(e.x) + " " +
                            std::to_string(e.y) + " " + std::to_string(e.w) + " " + std::to_string(e.h) + " " +
                            std::to_string(demo::EXPOSURE_POWER) + " " + std::to_string(demo::EXPOSURE_TARGET) + " '" +
                            excluded + "' '" + result + "'"));
  std::ifstream in(result);
  int cells = 0;
  double p1 = 0, fit = 1, identity = 0, exposure = 0, driven = 0;
  ASSERT_TRUE(in >> cells >> p1 >> fit >> identity >> exposure >> driven) << qor_test::read_text(result);
  SCOPED_TRACE(qor_test::read_text(result));
  EXPECT_GT(cells, e.w * e.h / 4) << "view pixels compared";
  EXPECT_LT(fit, 0.04) << "the curve's fit, mean absolute error";
  EXPECT_GT(identity, 2.5 * fit) << "the view left as the frame is";
  EXPECT_GT(p1, 0.05) << "the dark room is brightened";
  EXPECT_NEAR(p1, driven, 0.04) << "p1 follows the view's own exposure (10 of its 0..255)";
}

}  // namespace
