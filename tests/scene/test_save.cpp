// The package writer against the independent decoder: a matrix of save
// flags and parameters on one small scene, each package read back field by
// field, plus the writer's failure paths and the pictures' peers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene_fixture.h"

using namespace scenetest;

namespace {

struct Params {
  bool saveLighting;
  int jpegTextures;
  bool packLightmaps;
};

const Params PARAMS[] = {{false, 0, false}, {true, 0, false}, {true, 0, true}, {true, 1, false}};

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The header fields the fixture scene must get, from the header table.
void expect_header(const Dump& d, int flags, const Params& p) {
  const bool none = flags & 0x1;
  auto h = [&](const char* k) { return d.num(std::string("header.") + k); };
  EXPECT_EQ(d.str("header.Magic"), "QOR");
  EXPECT_EQ(h("WorldObjectsMode"), none ? 0 : flags & 0x100 ? 2 : 3);
  EXPECT_EQ(h("AddedObjectsMode"), none ? 0 : flags & 0x100 ? 1 : 2);
  EXPECT_EQ(h("LightsMode"), none ? 0 : 5);
  EXPECT_EQ(h("Reserved272"), none ? 0 : 1);
  EXPECT_EQ(h("TexturesMode"), flags & 0x2 ? 0 : 2);
  EXPECT_EQ(h("BumpMapsMode"), flags & 0x2 ? 0 : 2);
  EXPECT_EQ(h("SettingsLevel"), 4);
  EXPECT_EQ(h("WorldGroupWords"), 1);
  EXPECT_EQ(h("PrecalcMode"), p.saveLighting && !none ? 3 : 0);
  int lm = 0;
  if (p.saveLighting && !none) lm = flags & 0x8 ? 0 : flags & 0xC0 ? 3 : p.packLightmaps ? 3 : 5;
  EXPECT_EQ(h("LightmapsMode"), lm);
  EXPECT_EQ(h("BoneTreesMode"), 0);
  EXPECT_EQ(h("NodeListsMode"), 0);
  EXPECT_EQ(h("SkinningMode"), 0);
  EXPECT_EQ(h("AddedSecondMeshes"), 1);
  EXPECT_EQ(h("WorldLightPairs"), 1);
  EXPECT_EQ(h("CompressedObjects"), flags & 0x20 ? 0 : 2);
  EXPECT_EQ(h("TextureCopies"), p.jpegTextures & 0xFF);
  EXPECT_EQ(h("LightmapsRGB"), 1);
  EXPECT_EQ(h("AddedTexts"), 1);
  EXPECT_EQ(h("MiscLevel"), 3);
  EXPECT_EQ(h("VegetationMode"), 0);
  EXPECT_EQ(h("ColoursLevel"), 3);
  EXPECT_EQ(h("PackMode"), flags & 0x80 ? 4 : flags & 0x40 ? 3 : 0);
  EXPECT_EQ(h("HasDescription"), 1);
  EXPECT_EQ(h("AnimationLevel"), flags & 0x200 ? 0 : 8);
  EXPECT_EQ(h("ScriptsLevel"), 5);
  EXPECT_EQ(h("HasThumbnail"), 1);
  EXPECT_EQ(h("AddedFaceExtras"), 2);
  EXPECT_EQ(h("WorldMorphs"), none ? 0 : 1);
  EXPECT_EQ(h("DynamicFlagsLevel"), flags & 0x400 ? 0 : 2);
  EXPECT_EQ(h("AddedKindWords"), 1);
  EXPECT_EQ(h("RawContainers"), flags & 0x1000 ? 1 : 0);
  EXPECT_EQ(h("LinksLevel"), 2);
  EXPECT_EQ(h("RawTextures"), flags & 0x800 ? 1 : 0);
  EXPECT_EQ(h("EmbeddedFilesMode"), 2);
  std::string banner = d.str("header.Banner");
  EXPECT_NE(banner.find("version 6.2"), std::string::npos);
  EXPECT_EQ(banner.find("PACK!") != std::string::npos, (flags & 0x40) != 0);
  EXPECT_EQ(banner.find("PACK32!") != std::string::npos, (flags & 0xC0) == 0x80);
}

// |a - b| within the quantisation step of the box [lo, hi] (or exact).
void expect_near_position(const std::vector<double>& got, const CVector& want, double step) {
  ASSERT_GE(got.size(), 3u);
  EXPECT_NEAR(got[0], want.x, step);
  EXPECT_NEAR(got[1], want.y, step);
  EXPECT_NEAR(got[2], want.z, step);
}

void expect_mesh(const Dump& d, const std::string& key, const CObject3D* o, bool quantised) {
  EXPECT_EQ(d.str(key + ".name"), std::string(o->Name).substr(0, quantised ? 64 : 128));
  EXPECT_EQ(d.num(key + ".nv"), o->nVertices);
  EXPECT_EQ(d.num(key + ".nf"), o->nFaces);
  // The quantisation step of the widest axis bounds the error.
  const double step = quantised ? 12.0 / 65535 + 1e-5 : 1e-6;
  for (int v = 0; v < o->nVertices; v++) {
    std::vector<double> x = d.nums(key + ".vertices." + std::to_string(v));
    expect_near_position(x, o->Vertices[v].Stok, step);
    ASSERT_GE(x.size(), 5u);
    EXPECT_FLOAT_EQ((float)x[3], o->Vertices[v].Map.x);
    EXPECT_FLOAT_EQ((float)x[4], o->Vertices[v].Map.y);
  }
  for (int f = 0; f < o->nFaces; f++) {
    std::vector<double> x = d.nums(key + ".faces." + std::to_string(f));
    ASSERT_GE(x.size(), 4u);
    EXPECT_EQ(x[0], o->Faces[f].n0);
    EXPECT_EQ(x[1], o->Faces[f].n1);
    EXPECT_EQ(x[2], o->Faces[f].n2);
    EXPECT_EQ(x[3], o->Faces[f].nT);
  }
}

std::vector<uint8_t> rgb_of(const uint8_t* rgba, size_t pixels) {
  std::vector<uint8_t> rgb(pixels * 3, 0);
  for (size_t p = 0; rgba && p < pixels; p++) memcpy(&rgb[p * 3], rgba + p * 4, 3);
  return rgb;
}

void expect_round_trip(TestScene& t, const Dump& d, int flags, const Params& p) {
  QOR& s = t.s();
  const bool none = flags & 0x1;
  const bool quantised = flags & 0xC0;
  const bool plain = (flags & 0x20) && !quantised;
  EXPECT_EQ(d.str("description"), "A test scene");
  EXPECT_EQ(d.num("thumbnail.crc32"), Crc(s.Thumb, (size_t)s.ThumbSize));
  EXPECT_EQ(d.str("scripts.texts.0"), s.TextBuffers[0]);
  EXPECT_EQ(d.str("scripts.texts.2"), "second");
  EXPECT_EQ(d.str("scripts.texts.3"), "None");
  EXPECT_EQ(d.nums("scripts.options")[3], 9);
  if (!(flags & 0x400)) {
    EXPECT_EQ(d.num("dynamic.1"), 1);
  }
  EXPECT_EQ(d.nums("links.0.linked"), (std::vector<double>{1, 2}));
  EXPECT_EQ(d.num("links.0.value"), 0x2345);
  EXPECT_EQ(d.nums("links.0.offsets.1"), (std::vector<double>{0, 1, 0}));
  if (!(flags & 0x200)) {
    EXPECT_EQ(d.num("animation.nKeys"), 1);
    EXPECT_EQ(d.num("animation.worldCount"), 3);
    EXPECT_EQ(d.nums("animation.camera")[9], 9) << "the first start float is stored last";
    EXPECT_EQ(d.num("animation.cameraKeys.1.3"), 2.5);
  }
  EXPECT_EQ(d.num("settings.focus"), 1);
  EXPECT_EQ(d.num("settings.zoom"), 2.0);
  EXPECT_EQ(d.num("settings.sceneID"), 4);
  EXPECT_EQ(d.nums("settings.F"), (std::vector<double>{15, 15, 15, 15}));
  EXPECT_FLOAT_EQ((float)d.nums("colours.ambient")[0], 0.1f);
  EXPECT_EQ(d.nums("colours.multi"), (std::vector<double>{0, 10, 0}));

  if (!none) {
    ASSERT_EQ(d.num("world.count"), 3) << d.error;
    for (int i = 0; i < 3; i++) expect_mesh(d, "world." + std::to_string(i), s.WorldObjects[i], quantised);
    EXPECT_EQ(d.nums("world.2.vertices.1")[1], 4.0) << "a flat axis rebuilds exactly";
    if (!plain) {
      EXPECT_EQ(d.num("world.0.group"), 3);
      EXPECT_EQ(d.num("world.0.sceneWord"), 2 * 1024 + 1);
      EXPECT_EQ(d.nums("world.0.lights.1"), (std::vector<double>{4, 0.5}));
    }
    EXPECT_EQ(d.num("world.0.attribute"), 7);
    EXPECT_EQ(d.num("world.0.visibility"), 5);
    ASSERT_EQ(d.num("added.count"), 2);
    EXPECT_EQ(d.str("added.0.text"), "SPEED 2\nMODE walk");
    EXPECT_EQ(d.nums("added.0.pointLights.0"), (std::vector<double>{1, 1, 2, 3, 0.5, 0.5, 0.5, 10, 0, 0}));
    EXPECT_EQ(d.num("added.0.kind"), 1);
    EXPECT_EQ(d.str("added.1.text"), "") << "an object without a text stores an empty one";
    EXPECT_EQ(d.num("added.1.pointLights.count"), 0);
    EXPECT_EQ(d.num("added.1.keys"), 3);
    expect_near_position(d.nums("added.1.keyPositions.2.1"), s.AddedObjects[1]->Keys[2][1].Stok,
                         quantised ? 8.0 / 65535 : 1e-6);
    if (!plain) {
      EXPECT_EQ(d.num("added.0.hasTexture2"), 1);
      EXPECT_EQ(d.nums("added.0.faces.1"), (std::vector<double>{1, 2, 3, 3, 5, 1}));
    }
    bool extras = (flags & 0x100) == 0 || plain;
    EXPECT_EQ(d.has("added.0.extras.count"), extras) << "type 88 extras only in per-object forms";
    ASSERT_EQ(d.num("misc.lights.count"), 2);
    EXPECT_EQ(d.nums("misc.lights.0.position"), (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(d.num("misc.lights.1.shadow"), 0);
    EXPECT_EQ(d.num("misc.lights.1.value"), 12);
    EXPECT_FLOAT_EQ((float)d.num("misc.lights.0.soft"), 0.042f);
    EXPECT_EQ(d.num("misc.morphs.2.count"), 2);
    EXPECT_EQ(d.num("misc.second.0.nv"), 3);
  }
  EXPECT_EQ(d.num("misc.addedTags.1"), 4);

  if (p.saveLighting && !none) {
    ASSERT_EQ(d.num("precalc.count"), 3);
    std::vector<double> f = d.nums("precalc.0.faces.1");
    std::vector<double> want = quantised ? std::vector<double>{1, 2, 3, 3, 3, 1, 2, 11, 21}
                               : plain   ? std::vector<double>{1, 2, 3, 3, 5, 11, 21, 1, 2, 3}
                                         : std::vector<double>{1, 2, 3, 3, 11, 21, 1, 2, 3};
    EXPECT_EQ(f, want);
    if (!(flags & 0x8)) {
      EXPECT_EQ(d.num("lightmaps.S"), 16);
      std::vector<uint8_t> rgb = rgb_of(s.Lightmaps[0].pixels, 256);
      EXPECT_EQ(d.num("lightmaps.maps.0.rgb.crc32"), Crc(rgb.data(), rgb.size()));
      EXPECT_EQ(d.num("lightmaps.maps.1.side"), 8);
      std::vector<uint8_t> zero(8 * 8 * 3, 0);
      EXPECT_EQ(d.num("lightmaps.maps.1.rgb.crc32"), Crc(zero.data(), zero.size()));
    }
  }

  if (!(flags & 0x2)) {
    ASSERT_EQ(d.num("textures.count"), 2);
    EXPECT_EQ(d.num("textures.1.slot"), 3);
    EXPECT_EQ(d.num("textures.1.opacity"), 80);
    EXPECT_EQ(d.num("textures.1.glowParam"), 0x123);
    const InfoTexture& t3 = s.Textures[3];
    if (flags & 0x800) {
      EXPECT_EQ(d.num("textures.1.rgba.crc32"), Crc(t3.pixels, (size_t)40 * 40 * 4));
    } else if (p.jpegTextures) {
      EXPECT_EQ(d.num("textures.1.kind"), 7 + 0x20000);
      EXPECT_EQ(d.str("textures.1.format"), "jp2");
    } else {
      EXPECT_EQ(d.num("textures.1.kind"), 7);
      EXPECT_EQ(d.num("textures.1.picture.crc32"), Crc(t3.png, t3.pngSize));
    }
    // Slot 0 got a flat 16 x 16 bump map, which the JPEG 2000 form leaves out.
    const bool jp2 = p.jpegTextures && !(flags & 0x800);
    ASSERT_EQ(d.num("bumps.count"), jp2 ? 1 : 2);
    const std::string b3 = jp2 ? "bumps.0" : "bumps.1";
    EXPECT_EQ(d.num(b3 + ".slot"), 3);
    // Files of the plain layouts (flag 0x20) keep raw height fields.
    if (!jp2 || (flags & 0x20)) {
      EXPECT_EQ(d.num(b3 + ".heights.crc32"), Crc(s.BumpTextures[3].pixels, 1600));
    } else {
      EXPECT_EQ(d.str(b3 + ".format"), "jp2");
    }
  }

  EXPECT_EQ(d.str("files.0.name"), "a.txt");
  EXPECT_EQ(d.str("files.1.name"), "a.txt");
  EXPECT_EQ(d.num("files.1.content.crc32"), Crc("second", 6));
  std::vector<double> colours = d.nums("trailer.colours");
  ASSERT_EQ(colours.size(), 448u);
  EXPECT_EQ(colours[1], QOR_NO_TEXTURE_COLOR);
  // Without textures no colour is computed: the slot keeps the one it had.
  EXPECT_EQ(colours[3], flags & 0x2 ? QOR_NO_TEXTURE_COLOR : s.AverageColor(3));
  EXPECT_EQ(d.num("trailer.pointCloudSize"), 3);
  // Clouds are listed only where the world objects they belong to are.
  EXPECT_EQ(d.nums("trailer.pointClouds.1.2"),
            none ? std::vector<double>{}
                 : (std::vector<double>{0, 0, 2, (double)0.2f, (double)0.2f, (double)0.3f, 1}));
}

class SaveMatrix : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(SaveMatrix, DecoderReadsBackEveryField) {
  const int flags = GetParam();
  const size_t n = std::size(PARAMS);
  std::vector<std::unique_ptr<TestScene>> scenes;
  std::vector<std::string> paths;
  for (size_t i = 0; i < n; i++) {
    const Params& p = PARAMS[i];
    scenes.push_back(std::make_unique<TestScene>());
    paths.push_back(TempPath("matrix_" + std::to_string(flags) + "_" + std::to_string(i) + ".qor"));
    int pack = -1;
    ASSERT_EQ(scenes[i]->s().Save(paths[i].c_str(), p.saveLighting, p.jpegTextures, p.packLightmaps, flags, &pack),
              QOR_SAVE_OK);
    EXPECT_EQ(pack, flags & 0x80 ? 4 : flags & 0x40 ? 3 : 0);
  }
  std::vector<Dump> dumps = DumpPackages(paths);
  for (size_t i = 0; i < n; i++) {
    const Params& p = PARAMS[i];
    SCOPED_TRACE("flags " + std::to_string(flags) + " lighting " + std::to_string(p.saveLighting) + " jpeg " +
                 std::to_string(p.jpegTextures) + " pack " + std::to_string(p.packLightmaps));
    const Dump& d = dumps[i];
    ASSERT_EQ(d.status, 0) << d.error;
    EXPECT_EQ(d.num("size"), (double)file_bytes(paths[i]).size());
    expect_header(d, flags, p);
    expect_round_trip(*scenes[i], d, flags, p);
    if (!getenv("QOR_KEEP_PACKAGES")) remove(paths[i].c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, SaveMatrix,
                         ::testing::Values(0x0, 0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0xC0, 0x100, 0x200, 0x400,
                                           0x800, 0x1000, 0x120, 0x140, 0x1020, 0x60, 0x1904));

TEST(Save, ProgressIsReportedInOrder) {
  static std::vector<float> seen;
  seen.clear();
  TestScene t;
  t.s().SaveProgress = [](float f) { seen.push_back(f); };
  std::string path = TempPath("progress.qor");
  ASSERT_EQ(t.s().Save(path.c_str(), true, 0, false, 0), QOR_SAVE_OK);
  EXPECT_EQ(seen, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.85f, 1.0f}));
  remove(path.c_str());
}

// Names are stored as fixed fields: what follows a name's NUL in the mesh's
// buffer never reaches the package, in every object layout.
TEST(Save, NameFieldsHoldNothingPastTheName) {
  for (int flags : {0, 0x20, 0x40, 0x100}) {
    SCOPED_TRACE(flags);
    std::string packages[2];
    for (int fill = 0; fill < 2; fill++) {
      TestScene t;
      for (CObject3D* o : {t.s().WorldObjects[0], t.s().AddedObjects[0]}) {
        memset(o->Name, fill ? 'Z' : 0, sizeof o->Name);
        memcpy(o->Name, "named", 6);
      }
      std::string path = TempPath("names" + std::to_string(fill) + ".qor");
      ASSERT_EQ(t.s().Save(path.c_str(), true, 0, false, flags), QOR_SAVE_OK);
      packages[fill] = file_bytes(path);
      remove(path.c_str());
    }
    EXPECT_FALSE(packages[0].empty());
    EXPECT_TRUE(packages[0] == packages[1]);
  }
}

TEST(Save, AFailedSaveLeavesTheOldFile) {
  TestScene t;
  std::string path = TempPath("kept.qor");
  ASSERT_EQ(t.s().Save(path.c_str(), false, 0, false, 0), QOR_SAVE_OK);
  std::string before = file_bytes(path);
  ASSERT_GT(before.size(), 2000u);

  // Writes stop at 1,000 bytes: the save must fail and keep the old file.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  int status = t.s().Save(path.c_str(), false, 0, false, 0);
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(status, QOR_SAVE_WRITE_FAILED);
  EXPECT_EQ(file_bytes(path), before);

  EXPECT_EQ(t.s().Save("/nonexistent-folder/x.qor", false, 0, false, 0), QOR_SAVE_CANNOT_CREATE);
  // No temporary file is left beside the package.
  std::string dir = std::string(QOR_BINARY_DIR);
  std::string cmd = "ls '" + dir + "' | grep -c '^scene_kept.qor.' > '" + dir + "/scene_count.txt'";
  ASSERT_EQ(system(cmd.c_str()) >= 0, true);
  EXPECT_EQ(file_bytes(dir + "/scene_count.txt"), "0\n");
  remove(path.c_str());
}

TEST(Save, PackModeWidensWhenTheSceneDoesNotFit) {
  struct Case {
    const char* what;
    int vertices;
    int tag;
    bool lighting;
    int flags;
    int expected;
  } cases[] = {
      {"fits 16 bits", 100, 3, true, 0x40, 3},
      {"70,000 vertices need 32-bit counts", 70000, 3, false, 0x40, 4},
      {"a tag of 9 runs into the flag bits", 100, 9, true, 0x40, 0},
      {"even with 32-bit counts", 100, 9, true, 0x80, 0},
      {"tags only matter where faces are packed", 100, 9, false, 0x40, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestScene t;
    CObject3D* big = t.s().WorldObjects[0];
    big->Free();
    big->Init(c.vertices, 2);
    for (int v = 0; v < c.vertices; v++) {
      memset((void*)&big->Vertices[v], 0, sizeof(CVertex));
      big->Vertices[v].Stok = {(float)v, 0, 0};
    }
    for (int f = 0; f < 2; f++) {
      memset((void*)&big->Faces[f], 0, sizeof(CFace));
      big->Faces[f].Init(0, c.vertices - 1 - f, c.vertices / 2);
      big->Faces[f].tag = c.tag;
    }
    std::string path = TempPath("fit.qor");
    int pack = -1;
    ASSERT_EQ(t.s().Save(path.c_str(), c.lighting, 0, false, c.flags, &pack), QOR_SAVE_OK);
    EXPECT_EQ(pack, c.expected);
    Dump d = DumpPackage(path);
    ASSERT_EQ(d.status, 0) << d.error;
    EXPECT_EQ(d.num("header.PackMode"), c.expected);
    EXPECT_EQ(d.nums("world.0.faces.0")[1], c.vertices - 1);
    if (c.expected == 0 && c.lighting) {
      EXPECT_EQ(d.nums("precalc.0.faces.0").back(), c.tag);
    }
    remove(path.c_str());
  }
}

TEST(Save, TexturePicturesPassTheirPeers) {
  TestScene t;
  QOR& s = t.s();
  // Slot 5 has only a PNG copy (pixels released): no JPEG 2000 can be made
  // from it, so it falls back to the PNG copy with the PNG kind bit.
  t.AddTexture(5, 16, 16);
  free(s.Textures[5].pixels);
  s.Textures[5].pixels = nullptr;
  std::string path = TempPath("peers.qor");
  std::string dir = TempPath("peers");
  ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  ASSERT_EQ(s.Save(path.c_str(), false, 1, false, 0), QOR_SAVE_OK);
  Dump d = DumpPackage(path, dir);
  ASSERT_EQ(d.status, 0) << d.error;
  EXPECT_EQ(d.num("textures.2.slot"), 5);
  EXPECT_EQ(d.num("textures.2.kind"), 7 + 0x10000);
  EXPECT_EQ(d.str("textures.2.format"), "png");
  EXPECT_EQ(system(("pngcheck -q '" + dir + "/thumb.png' '" + dir + "/tex5.png' > /dev/null").c_str()), 0);
  // The JPEG 2000 copy of slot 3 decodes to its pixels within the
  // quality's error.
  ASSERT_EQ(system(("opj_decompress -quiet -i '" + dir + "/tex3.jp2' -o '" + dir + "/tex3.png' > /dev/null 2>&1 && "
                     "convert '" + dir + "/tex3.png' -depth 8 'rgb:" + dir + "/tex3.rgb'").c_str()), 0);
  std::string rgb = file_bytes(dir + "/tex3.rgb");
  ASSERT_EQ(rgb.size(), 40u * 40 * 3);
  const uint8_t* px = (const uint8_t*)rgb.data();
  double err = 0;
  for (int i = 0; i < 40 * 40; i++)
    for (int c = 0; c < 3; c++) err += std::fabs((double)px[i * 3 + c] - s.Textures[3].pixels[i * 4 + c]);
  EXPECT_LT(err / (40 * 40 * 3), 6.0);
  EXPECT_EQ(system(("opj_decompress -quiet -i '" + dir + "/bump3.jp2' -o '" + dir + "/bump3.pgm' > /dev/null 2>&1").c_str()), 0);
  remove(path.c_str());
}

TEST(Save, SceneWithoutContentWritesTheBareBody) {
  auto s = std::make_unique<QOR>();
  std::string path = TempPath("empty.qor");
  ASSERT_EQ(s->Save(path.c_str(), true, 0, false, 0), QOR_SAVE_OK);
  Dump d = DumpPackage(path);
  ASSERT_EQ(d.status, 0) << d.error;
  EXPECT_EQ(d.num("header.TexturesMode"), 0);
  EXPECT_EQ(d.num("header.EmbeddedFilesMode"), 0);
  EXPECT_EQ(d.num("header.HasDescription"), 0);
  EXPECT_EQ(d.num("world.count"), 0);
  EXPECT_EQ(d.num("misc.lights.count"), 0);
  EXPECT_EQ(d.has("files.count"), false);
  for (double c : d.nums("trailer.colours")) EXPECT_EQ(c, QOR_NO_TEXTURE_COLOR);
  EXPECT_EQ(d.num("lightmaps.maps.count"), 0);
  EXPECT_EQ(d.num("trailer.pointClouds.count"), -1e300) << "no cloud";
  remove(path.c_str());
}

TEST(Save, AnimationWithoutKeysWritesNoBlock) {
  TestScene t;
  t.s().Animation->hasKeys = 0;
  std::string path = TempPath("nokeys.qor");
  ASSERT_EQ(t.s().Save(path.c_str(), false, 0, false, 0), QOR_SAVE_OK);
  // A key count of 0 still stores one key per track.
  TestScene u;
  u.s().Animation->nKeys = 0;
  std::string one = TempPath("onekey.qor");
  ASSERT_EQ(u.s().Save(one.c_str(), false, 0, false, 0), QOR_SAVE_OK);
  std::vector<Dump> d = DumpPackages({path, one});
  ASSERT_EQ(d[0].status, 0) << d[0].error;
  EXPECT_EQ(d[0].num("header.AnimationLevel"), 0);
  EXPECT_FALSE(d[0].has("animation.nKeys"));
  ASSERT_EQ(d[1].status, 0) << d[1].error;
  EXPECT_EQ(d[1].num("animation.cameraKeys.count"), 1);
  EXPECT_EQ(d[1].num("animation.world.0.keys.count"), 1);
  EXPECT_EQ(d[1].num("animation.added.1.keys.count"), 1);
  remove(path.c_str());
  remove(one.c_str());
}
