// The player's small functions, as tables: configuration lines, scene
// folders, powers of two, resampling, surface sizes, frame time, glow step,
// double click, camera attachments.
#include <gtest/gtest.h>

#include "player/background.h"
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/image.h"
#include "animation/skinning.h"
#include "animation/tree.h"
#include "mesh/object3d.h"
#include "player/bone_tree.h"
#include "player/cmdline.h"
#include "player/init.h"
#include "player/prog.h"
#include "player/render.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/scene_run.h"
#include "script/runtime/runtime.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"
#include "tests/support/two_bones.h"

namespace fs = std::filesystem;

namespace {

std::string scratch(const std::string& name) {
  return (fs::temp_directory_path() / ("qor_player_" + std::to_string(getpid()) + "_" + name)).string();
}

TEST(PlayerConf, LinesAreCutAtTheirFirstLineEndAndKeptOtherwise) {
  const std::string path = scratch("conf");
  struct Case {
    std::string text;
    bool ok;
    const char *scene, *data, *mode;
  } cases[] = {
      {"data/demo.qor\r\ndata\r\nfullscreen\r\n", true, "data/demo.qor", "data", "fullscreen"},
      {" a b.qor \n data \nfullscreenlowres ", true, " a b.qor ", " data ", "fullscreenlowres "},
      {"100%.qor\ndata\n\n", true, "100%.qor", "data", ""},
      {"only.qor\n", false, "", "", ""},
      {"a.qor\ndata\n", false, "", "", ""},
      {"", false, "", "", ""},
      {std::string(1023, 'x') + "\nd\nm\n", true, nullptr, "d", "m"},
      {std::string(1024, 'x') + "\nd\nm\n", false, "", "", ""},
  };
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary) << c.text;
    PlayerConf conf;
    char why[160] = {};
    const bool ok = ReadPlayerConf(path.c_str(), conf, why, sizeof why);
    EXPECT_EQ(ok, c.ok) << c.text.substr(0, 40);
    if (!c.ok) {
      EXPECT_NE(why[0], 0) << c.text.substr(0, 40);
      continue;
    }
    if (c.scene) {
      EXPECT_STREQ(conf.scene, c.scene);
    }
    EXPECT_STREQ(conf.data_folder, c.data);
    EXPECT_STREQ(conf.display_mode, c.mode);
  }
  fs::remove(path);
  // The files whose 1,023-byte line the platform's display-mode reader once
  // took for two lines; it now reads through the same reader.
  const struct {
    const char *file, *mode;
  } kept[] = {{"display_mode-first-line-1023.conf", "window"},
              {"display_mode-second-line-1023.conf", "fullscreenlowres"}};
  for (const auto& k : kept) {
    PlayerConf conf;
    const std::string file = std::string(QOR_SOURCE_DIR) + "/tests/platform/linux/conf/" + k.file;
    ASSERT_TRUE(ReadPlayerConf(file.c_str(), conf)) << k.file;
    EXPECT_STREQ(conf.display_mode, k.mode) << k.file;
    EXPECT_EQ(strlen(k.mode[0] == 'w' ? conf.scene : conf.data_folder), 1023u) << k.file;
  }
  // A lone CR ends the first line, short or of 1,023 bytes alike.
  for (const char* file : {"conf-lone-cr-short.conf", "conf-lone-cr-1023.conf"}) {
    PlayerConf conf;
    ASSERT_TRUE(ReadPlayerConf((std::string(QOR_SOURCE_DIR) + "/tests/platform/linux/conf/" + file).c_str(), conf))
        << file;
    EXPECT_STREQ(conf.data_folder, "data") << file;
    EXPECT_STREQ(conf.display_mode, "fullscreen") << file;
  }
  PlayerConf conf;
  char why[512] = {};
  EXPECT_FALSE(ReadPlayerConf(path.c_str(), conf, why, sizeof why));
  EXPECT_EQ(std::string(why).rfind("the file cannot be opened: expected three lines: the path of the scene package", 0), 0u)
      << why;
}

// The checks after reading: what stops the player names the line and what
// it should hold; an unknown mode is only a note.
TEST(PlayerConf, ChecksNameTheLineAndWhatItShouldHold) {
  const struct {
    const char *scene, *data, *mode;
    bool ok;
    const char *why, *note;
  } cases[] = {
      {"", "/tmp", "window", false, "line 1: empty: expected the path of the scene package", ""},
      {"a.qor", "", "window", false, "line 2: empty: expected the data folder", ""},
      {"a.qor", "/no/such/folder", "window", false, "line 2: the folder /no/such/folder does not exist", ""},
      {"a.qor", "/tmp", "window", true, "", ""},
      {"a.qor", "/tmp", "fullscreenlowres", true, "", ""},
      {"a.qor", "/tmp", "fullscreen ", true, "", "line 3: unknown display mode \"fullscreen \": expected window"},
  };
  for (const auto& c : cases) {
    PlayerConf conf{};
    strcpy(conf.scene, c.scene);
    strcpy(conf.data_folder, c.data);
    strcpy(conf.display_mode, c.mode);
    char why[512] = {}, note[512] = {};
    EXPECT_EQ(CheckPlayerConf(conf, why, sizeof why, note, sizeof note), c.ok) << c.scene << "|" << c.data;
    EXPECT_EQ(std::string(why).rfind(c.why, 0), 0u) << why;
    EXPECT_EQ(std::string(note).rfind(c.note, 0), 0u) << note;
    if (!c.why[0]) {
      EXPECT_STREQ(why, "");
    }
    if (!c.note[0]) {
      EXPECT_STREQ(note, "");
    }
  }
}

TEST(PlayerConf, OnlyTheExactLowResolutionModeLowersTheRenderSize) {
  EXPECT_EQ(LowResolutionFromMode("fullscreenlowres"), 1);
  for (const char* m : {"fullscreenlowres ", "FullScreenLowRes", "fullscreen", "window", ""})
    EXPECT_EQ(LowResolutionFromMode(m), 0) << m;
}

// The command line's numbers: plain digits within the range the usage
// states; a blank, a sign, an empty value or a number past 64 bits is
// refused with the option's message.
TEST(PlayerCommandLine, NumbersAreDigitsWithinTheirRange) {
  const char* const frames_why = "--frames needs a whole number from 1 to 1000000";
  const char* const seed_why = "--seed needs a whole number from 0 to 4294967295";
  const char* const cache_why = "--video-cache needs a whole number of megabytes from 16 to 65536";
  const struct {
    const char* option;
    const char* value;
    const char* why;  // null: taken
    long long taken;
  } cases[] = {
      {"--frames", "1", nullptr, 1},
      {"--frames", "1000000", nullptr, 1000000},
      {"--frames", "0005", nullptr, 5},
      {"--frames", " -18446744073709551615", frames_why, 0},
      {"--frames", " 5", frames_why, 0},
      {"--frames", "5 ", frames_why, 0},
      {"--frames", "+5", frames_why, 0},
      {"--frames", "-0", frames_why, 0},
      {"--frames", "", frames_why, 0},
      {"--frames", "1000001", frames_why, 0},
      {"--frames", "18446744073709551617", frames_why, 0},
      {"--seed", "0", nullptr, 0},
      {"--seed", "4294967295", nullptr, 4294967295ll},
      {"--seed", "4294967296", seed_why, 0},
      {"--seed", " 7", seed_why, 0},
      {"--video-cache", "16", nullptr, 16},
      {"--video-cache", "65536", nullptr, 65536},
      {"--video-cache", "+64", cache_why, 0},
      {"--video-cache", "64MB", cache_why, 0},
  };
  for (const auto& c : cases) {
    const char* argv[] = {"QORPlayer", c.option, c.value};
    PlayerOptions o;
    std::string why;
    const bool ok = ParsePlayerOptions(3, argv, "/tmp", o, why);
    EXPECT_EQ(ok, c.why == nullptr) << c.option << " '" << c.value << "'";
    EXPECT_EQ(why, c.why ? c.why : "") << c.option << " '" << c.value << "'";
    if (!ok) continue;
    const long long got = std::strcmp(c.option, "--frames") == 0 ? o.frames
                          : std::strcmp(c.option, "--seed") == 0 ? (long long)o.seed
                                                                  : o.video_cache_mb;
    EXPECT_EQ(got, c.taken) << c.option << " '" << c.value << "'";
  }
}

TEST(PlayerPaths, SceneFolderAndPrefix) {
  struct Case {
    const char *scene, *data, *folder;
  } cases[] = {
      {"scene.qor", "mydata", "mydata"},
      {"/scene.qor", "mydata", "mydata"},
      {"a/b/c.qor", "mydata", "a/b"},
      {"/abs/x.qor", "d", "/abs"},
      {"a\\b.qor", "d", "d"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(DerivePlayerPaths(c.scene, c.data));
    EXPECT_STREQ(qor_file_directory, c.folder) << c.scene;
    EXPECT_STREQ(current_path, c.folder);
    EXPECT_EQ(std::string(SceneFolderPrefix), std::string(c.folder) + "/");
    EXPECT_STREQ(CommandLine, c.scene);
  }
  const std::string longer(1100, 'a');
  EXPECT_FALSE(DerivePlayerPaths(longer.c_str(), "d"));
}

TEST(PlayerPaths, LoadPathsSplitIntoFolderAndNameWithinTheirBuffers) {
  char folder[1024], name[1024];
  struct Case {
    const char *path, *cwd, *folder, *name;
  } cases[] = {
      {"scenes/a.qor", "/x", "/x/scenes", "a.qor"},
      {"/abs/b.qor", "/x", "/abs", "b.qor"},
      {"c.qor", "/x", "/x", "c.qor"},
      {"win\\d.qor", "/x", "/x/win", "d.qor"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(split_scene_path(c.path, c.cwd, folder, sizeof folder, name, sizeof name)) << c.path;
    EXPECT_STREQ(folder, c.folder);
    EXPECT_STREQ(name, c.name);
  }
  // Too long for the 1,024-byte folder buffer, or for the 4,096-byte join.
  const std::string deep = "/" + std::string(1500, 'f') + "/x.qor";
  EXPECT_FALSE(split_scene_path(deep.c_str(), "/x", folder, sizeof folder, name, sizeof name));
  const std::string huge(5000, 'g');
  EXPECT_FALSE(split_scene_path(huge.c_str(), "/x", folder, sizeof folder, name, sizeof name));
}

TEST(PlayerUtilities, PowersOfTwoUpTo8192) {
  const int cases[][2] = {{-5, -5}, {0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {100, 128},
                          {4096, 4096}, {4097, 8192}, {8192, 8192}, {100000, 8192}};
  for (const auto& c : cases) EXPECT_EQ(POWof2(c[0]), c[1]) << c[0];
}

TEST(PlayerUtilities, ResamplingToPowersOfTwoTakesTheNearestSample) {
  IMAGE_DATAS img;
  img.width = img.height = 64;
  img.data = static_cast<unsigned char*>(std::malloc(64 * 64 * 4));
  unsigned char* before = img.data;
  RESAMPLEIMG(&img);
  EXPECT_EQ(img.data, before) << "a power-of-two image is kept as it is";
  std::free(img.data);

  img.width = 100;
  img.height = 3;
  img.data = static_cast<unsigned char*>(std::malloc(100 * 3 * 4));
  for (int i = 0; i < 300; i++) std::memcpy(img.data + 4 * i, &i, 4);
  RESAMPLEIMG(&img);
  ASSERT_EQ(img.width, 128);
  ASSERT_EQ(img.height, 4);
  auto at = [&](int x, int y) {
    int v;
    std::memcpy(&v, img.data + 4 * (y * 128 + x), 4);
    return v;
  };
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(at(127, 3), 2 * 100 + 127 * 100 / 128);
  EXPECT_EQ(at(64, 1), 50);  // row 1 of 4 samples row 0 of 3
  std::free(img.data);

  img.width = 3;
  img.height = 3;
  img.grayscale = 1;
  img.data = static_cast<unsigned char*>(std::malloc(9));
  for (int i = 0; i < 9; i++) img.data[i] = uint8_t(i);
  RESAMPLEIMG(&img);
  EXPECT_EQ(img.width, 4);
  EXPECT_EQ(img.grayscale, 1);
  EXPECT_EQ(img.data[15], 8);
  std::free(img.data);
}

TEST(PlayerUtilities, BackslashesBecomeSlashes) {
  char s[] = "a\\b\\c/d";
  str_parse_slash(s);
  EXPECT_STREQ(s, "a/b/c/d");
  char e[] = "";
  str_parse_slash(e);
  EXPECT_STREQ(e, "");
}

TEST(PlayerSurfaces, SizesFollowTheWindow) {
  struct Case {
    int wx, wy, w, h;
  } cases[] = {{800, 600, 1024, 1024}, {2000, 1200, 2560, 1536}, {5100, 7000, 1024, 1024}, {4900, 6100, 6144, 6144}};
  for (const Case& c : cases) {
    EXPECT_EQ(TemporarySurfaceSide(c.wx * 1.2222222), c.w) << c.wx;
    EXPECT_EQ(TemporarySurfaceSide(c.wy), c.h) << c.wy;
  }
  EXPECT_EQ(GlowSurfaceSide(2048), 512);
  EXPECT_EQ(GlowSurfaceSide(2049), 1024);
  EXPECT_EQ(SecondaryTextureSize(1280, 720, 1280), 2048);
  EXPECT_EQ(SecondaryTextureSize(6200, 1000, 0), 1024);
  EXPECT_EQ(SecondaryTextureSize(100, 1100, 0), 1536);
}

// The first-frame check of the no-display mode: a frame is blank when
// every pixel has the clear colour, whatever its alpha.
TEST(PlayerFrame, AFrameHoldsOnlyTheClearColourUntilOnePixelDiffers) {
  std::vector<unsigned char> px(4 * 3 * 2, 0);
  IMAGE_DATAS f;
  f.data = px.data();
  f.width = 3;
  f.height = 2;
  EXPECT_TRUE(FrameHoldsOnly(f, 0, 0, 0));
  px[4 * 5 + 3] = 255;  // alpha only, on the last pixel
  EXPECT_TRUE(FrameHoldsOnly(f, 0, 0, 0));
  const int channel[] = {0, 1, 2};
  for (int c : channel) {
    px[4 * 5 + c] = 1;
    EXPECT_FALSE(FrameHoldsOnly(f, 0, 0, 0)) << c;
    px[4 * 5 + c] = 0;
  }
  px.assign(px.size(), 7);
  EXPECT_TRUE(FrameHoldsOnly(f, 7, 7, 7));
  EXPECT_FALSE(FrameHoldsOnly(f, 0, 0, 0));
  f.data = nullptr;
  EXPECT_TRUE(FrameHoldsOnly(f, 0, 0, 0)) << "no pixels: nothing was drawn";
}

TEST(PlayerFrame, FrameTimeAndWaterTime) {
  const float cases[][2] = {{1.0f, 1.0f}, {99.5f, 99.5f}, {100.0f, 100.0f}, {150.0f, 1.0f}, {NAN, 1.0f}};
  for (const auto& c : cases) EXPECT_EQ(FrameTimeStep(c[0]), c[1]) << c[0];
  float w = 0;
  for (int i = 0; i < 5000; i++) {
    w = WaterTimeStep(w, 1.0f);
    ASSERT_LE(w, 301.5929f);
  }
  EXPECT_NEAR(WaterTimeStep(301.5f, 1.0f), 301.6f - 96.0f * 3.14159265f, 1e-3);
}

TEST(PlayerFrame, GlowStepFollowsTheScriptThenTheScene) {
  struct Case {
    int mega, scene;
    float want;
  } cases[] = {{0, 4, 0.0f}, {-1, 0, 0.0f}, {-1, 4, 1.0f / 48 / 4}, {2, 4, 1.0f / 48 / 2}, {3, 0, 1.0f / 48 / 3}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(GlowStep(c.mega, c.scene, 48.0f), c.want) << c.mega << " " << c.scene;
}

TEST(PlayerFrame, DoubleClickWithinSeventeenFrames) {
  struct Case {
    int release_after, press_after;
    bool doubled;
  } cases[] = {{10, 10, true}, {10, 16, true}, {10, 20, false}, {1, 1, true}};
  for (const Case& c : cases) {
    ACTIVELEFTBUTTON = 0;
    oldleftbouton = 0;
    DOUBLECLIC = 0;
    DoubleClickStep(1);
    for (int i = 1; i < c.release_after; i++) DoubleClickStep(1);
    DoubleClickStep(0);
    for (int i = 1; i < c.press_after; i++) DoubleClickStep(0);
    DoubleClickStep(1);
    EXPECT_EQ(DOUBLECLIC == 50, c.doubled) << c.release_after << " " << c.press_after;
  }
}

TEST(PlayerFrame, CameraAttachmentsOutsideTheTablesAreIgnored) {
  CObject3D a;
  a.Coo = {5, 6, 7};
  Scene.AddedObjects[0] = &a;
  Scene.nbAddedObjects = 1;
  Scene.nbClones = 2;
  Scene.Clones[1].position = {1, 2, 3};
  zobie = {0, 0, -4};
  struct Case {
    int cam, target;
    CVector camera, want_target;
  } cases[] = {
      {0, 0, {5, 6, 7}, {5, 6, 7}},
      {1, 9000, {9, 9, 9}, {8, 8, 8}},
      {-1, -3, {1, 2, -1}, {1, 2, 3}},
      {-1, -2 - 5, {9, 9, 9}, {8, 8, 8}},
      {-1, -2 - 20000, {9, 9, 9}, {8, 8, 8}},
      {-1, -1, {9, 9, 9}, {8, 8, 8}},
  };
  for (const Case& c : cases) {
    Camera = {9, 9, 9};
    Target = {8, 8, 8};
    TAG_CAMERA = 0;
    ZOBIOS = 0;
    TAG_ATTACH_CAMERA = c.cam;
    TAG_ATTACH_TARGET = c.target;
    PlaceCamera();
    EXPECT_EQ(Camera.x, c.camera.x) << c.cam << " " << c.target;
    EXPECT_EQ(Camera.z, c.camera.z) << c.cam << " " << c.target;
    EXPECT_EQ(Target.x, c.want_target.x) << c.cam << " " << c.target;
    EXPECT_EQ(Target.z, c.want_target.z) << c.cam << " " << c.target;
  }
  TAG_ATTACH_CAMERA = TAG_ATTACH_TARGET = -1;
  Scene.AddedObjects[0] = nullptr;
  Scene.nbAddedObjects = 0;
  Scene.nbClones = 0;
}

TEST(SceneScript, WrappingAndTheSingleEyeSearch) {
  char out[16];
  DupScript(out, "x");
  EXPECT_STREQ(out, "{\nx\n}\n");
  struct Case {
    const char* text;
    bool found;
  } cases[] = {{"// setVRSingleEyeDraw\n", true}, {"setVRSingleEyeDraw", true}, {"setVRSingleEyeDra", false},
               {"abcde", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(script_mentions_single_eye(c.text), c.found) << c.text;
}

TEST(SceneDraw, QuickSortOrdersLargestFirstAndTurnsNaNIntoZero) {
  QOR::sort_value e[] = {{1, 0}, {NAN, 1}, {5, 2}, {-2, 3}, {3, 4}, {5, 5}};
  qor_draw::QuickSort(e, 0, 5);
  const float want[] = {5, 5, 3, 1, 0, -2};
  for (int i = 0; i < 6; i++) EXPECT_EQ(e[i].key, want[i]) << i;
  std::vector<QOR::sort_value> many(100000);
  for (int i = 0; i < 100000; i++) many[size_t(i)] = {float(i), i};
  qor_draw::QuickSort(many.data(), 0, 99999);
  for (int i = 1; i < 100000; i++) ASSERT_GE(many[size_t(i - 1)].key, many[size_t(i)].key);
}

TEST(SceneThumbnail, UnopenableOrOverlongThumbnailsGiveABlankPicture) {
  EXPECT_FALSE(GetThumbNailQOR("/nonexistent/x.qor"));
  EXPECT_EQ(imthumb_qor.width, 16);
  EXPECT_EQ(imthumb_qor.height, 16);
  // A header that announces a thumbnail of 1,000,000 bytes in a short file.
  const std::string path = scratch("thumb.qor");
  std::string bytes(360, '\0');
  bytes[339] = 1;
  const int32_t n = 1000000;
  bytes.append(reinterpret_cast<const char*>(&n), 4);
  bytes.append(100, 'p');
  std::ofstream(path, std::ios::binary) << bytes;
  EXPECT_FALSE(GetThumbNailQOR(path.c_str()));
  EXPECT_EQ(imthumb_qor.width, 16);
  fs::remove(path);
}

}  // namespace

// The heading of the fog layer: -pi to pi in the horizontal plane.
TEST(PlayerFrame, TheFogHeadingTurnsWithTheCamera) {
  const double pi = 3.14159265358979;
  struct Case {
    CVector to;
    double want;
  } cases[] = {{{0, 0, 1}, pi / 2}, {{0, 0, -1}, -pi / 2}, {{1, 0, 0}, 0}, {{-1, 0, 0}, pi},
               {{1, 5, 1}, pi / 4}, {{-1, 0, -1}, -3 * pi / 4}, {{0, 3, 0}, pi / 2}};
  for (const Case& c : cases) EXPECT_NEAR(angle_rotation({0, 0, 0}, c.to), c.want, 1e-5) << c.to.x << " " << c.to.z;
}


namespace {

// A bar of vertices along x blended between two bones, some with bone
// numbers past the tree's ids.
struct BoneTreeFixture {
  CObject3D* o = new CObject3D();
  CTree* t = TwoBoneTree();
  BoneTreeFixture() {
    const struct {
      float x, w;
      uint16_t b1, b2;
    } rows[] = {{-1, 1, 0, 1}, {-0.5f, 0, 0, 1}, {0, 0.3f, 1, 0}, {0.5f, 0.7f, 1, 0}, {1, 0.5f, 5, 9}, {1.5f, 0.2f, 1, 7}};
    o->Init(6, 2);
    for (int k = 0; k < 6; k++) {
      CVertex& v = o->Vertices[k];
      v = CVertex{};
      v.Stok = {rows[k].x, 0.1f * float(k), 0.2f};
      v.Norm = {0.3f, 1, 0.1f * float(k)};
      v.SetDiffuse(rows[k].w, 0, 0, 1);
      const uint16_t bones[4] = {rows[k].b1, rows[k].b2, 0, 0};
      PackBones(v.Map2, bones);
    }
    for (int f = 0; f < 2; f++) {
      o->Faces[f] = CFace{};
      o->Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
    }
    o->SetFaces();
    o->Rot = {10, 20, 30};
    o->Coo = {1, 2, 3};
    Scene.WorldObjects[0] = o;
    Scene.WorldTrees[0] = t;
    Scene.nbWorldObjects = 1;
  }
  ~BoneTreeFixture() {
    Scene.WorldObjects[0] = nullptr;
    Scene.WorldTrees[0] = nullptr;
    Scene.nbWorldObjects = 0;
    o->Free();
    delete o;
    delete t;
  }
};

}  // namespace

// The pose by two bones equals numpy's linear blend of the same bone
// matrices (bones past the tree's ids read as bone 0), normals blended by
// the 3 x 3 parts and normalised.
TEST(PlayerBoneTree, ThePoseIsNumpysTwoBoneBlend) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is needed");
  BoneTreeFixture fx;
  AltDOFrame(0);
  const fs::path dir = fs::temp_directory_path() / ("qor_bones_" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    std::ofstream f(dir / "in.txt");
    f.precision(9);
    for (int b = 0; b < 2; b++)
      for (float x : fx.t->matrices[b].m) f << x << ' ';
    f << '\n';
    for (int k = 0; k < fx.o->nVertices; k++) {
      const CVertex& v = fx.o->Vertices[k];
      uint16_t bones[4];
      UnpackBones(v.Map2, bones);
      f << v.Stok.x << ' ' << v.Stok.y << ' ' << v.Stok.z << ' ' << v.Norm.x << ' ' << v.Norm.y << ' ' << v.Norm.z
        << ' ' << v.Diffuse.r << ' ' << bones[0] << ' ' << bones[1] << ' ' << v.Calc.x << ' ' << v.Calc.y << ' '
        << v.Calc.z << ' ' << v.NormCalc.x << ' ' << v.NormCalc.y << ' ' << v.NormCalc.z << '\n';
    }
  }
  std::ofstream(dir / "lbs.py") << "import numpy as np, sys\n"
                                   "rows = open(sys.argv[1]).read().split('\\n')\n"
                                   "M = np.array(rows[0].split(), float).reshape(2, 4, 4)\n"
                                   "worst = 0.0\n"
                                   "for r in rows[1:]:\n"
                                   "    if not r.strip(): continue\n"
                                   "    a = np.array(r.split(), float)\n"
                                   "    p, n, w = a[0:3], a[3:6], a[6]\n"
                                   "    b = [int(x) if int(x) < 2 else 0 for x in a[7:9]]\n"
                                   "    ph = np.append(p, 1.0)\n"
                                   "    pos = w * (ph @ M[b[0]])[:3] + (1 - w) * (ph @ M[b[1]])[:3]\n"
                                   "    nor = w * (n @ M[b[0]][:3, :3]) + (1 - w) * (n @ M[b[1]][:3, :3])\n"
                                   "    nor = nor / np.linalg.norm(nor)\n"
                                   "    worst = max(worst, np.abs(pos - a[9:12]).max(), np.abs(nor - a[12:15]).max())\n"
                                   "print(worst)\n";
  const std::string out =
      qor_peer::Output("/usr/bin/python3 " + (dir / "lbs.py").string() + " " + (dir / "in.txt").string());
  fs::remove_all(dir);
  ASSERT_FALSE(out.empty());
  EXPECT_LT(std::stod(out), 1e-5) << out;
  // Weight 1 follows the first bone alone, weight 0 the second.
  const CVector only1 = fx.o->Vertices[0].Stok * fx.t->matrices[0];
  const CVector only2 = fx.o->Vertices[1].Stok * fx.t->matrices[1];
  EXPECT_NEAR(fx.o->Vertices[0].Calc.x, only1.x, 1e-6f);
  EXPECT_NEAR(fx.o->Vertices[1].Calc.y, only2.y, 1e-6f);
}
