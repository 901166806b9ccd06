// The object clipboard: the text of a copy read back by an independent
// python reader (tests/editor/clipboard_reader.py) field by field, zlib's
// own uncompress of the block, the engine's reader rebuilding the same
// mesh, the copies that stop, and the texts the reader refuses.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "editor/clipboard.h"
#include "editor/editor_input.h"
#include "foundation/datacontainer.h"
#include "mesh/object3d.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "tests/scene/builtins/builtin_args.h"

namespace {

std::string g(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", double(v));
  return b;
}

uint32_t crc(const void* p, size_t n) { return uint32_t(crc32(0, static_cast<const Bytef*>(p), uInt(n))); }

std::string python_read(const std::string& text) {
  // In the test process's own scratch folder (see overlay_gl_test.cpp).
  const std::string path = testing::TempDir() + "qor_editor_clipboard.txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  const std::string cmd = std::string("/usr/bin/python3 ") + QOR_SOURCE_DIR + "/tests/editor/clipboard_reader.py " + path;
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

// The lines the python reader prints for a copy of object o.
std::string expected(const CObject3D& o, int kind, const CTree* tree, const std::vector<uint32_t>& tree_crc,
                     const std::vector<int>& slots, const QOR& s, size_t length) {
  std::string e = "length " + std::to_string(length) + " " + std::to_string(length) + "\n";
  const bool full = tree != nullptr;
  e += "kind " + std::to_string(kind) + " count 1\nfull " + std::to_string(full) + "\n";
  e += "name " + std::string(o.Name).substr(0, 64) + " nv " + std::to_string(o.nVertices) + " nf " +
       std::to_string(o.nFaces) + "\n";
  e += "coo " + g(o.Coo.x) + " " + g(o.Coo.y) + " " + g(o.Coo.z) + " rot " + g(o.Rot.x) + " " + g(o.Rot.y) + " " +
       g(o.Rot.z) + "\n";
  e += "words " + std::to_string(o.Attribut2) + " " + std::to_string(o.Status) + " " + std::to_string(o.Attribut) +
       " " + std::to_string(o.Group) + " " + std::to_string(o.nGroup) + "\n";
  e += "planes";
  for (const CPlane& p : o.Planes) e += " " + g(p.a) + " " + g(p.b) + " " + g(p.c) + " " + g(p.d);
  e += "\nnplanes " + std::to_string(o.nPlanes) + " pvs " + std::to_string(o.Attribut4) + " nkeys " +
       std::to_string(o.nKeys) + " env " + std::to_string(o.Env) + "\n";
  const std::string text = o.AnimString ? std::string(o.AnimString).substr(0, CLIPBOARD_TEXT_MAX) : "";
  e += "text " + std::to_string(text.size()) + " " + std::to_string(crc(text.data(), text.size())) + "\n";
  for (int i = 0; i < o.nVertices; i++) {
    const CVertex& v = o.Vertices[i];
    uint16_t b[4];
    UnpackBones(v.Map2, b);
    e += "v " + std::to_string(i) + " " + g(v.Stok.x) + " " + g(v.Stok.y) + " " + g(v.Stok.z) + " " + g(v.Map.x) +
         " " + g(v.Map.y);
    for (uint16_t x : b) e += " " + std::to_string(int16_t(x));
    if (full) {
      e += " " + g(v.Diffuse.r) + " " + g(v.Diffuse.g) + " " + g(v.Diffuse.b) + " " + g(v.Diffuse.a);
      for (uint16_t x : b) e += " " + std::to_string(x & 255);
    } else {
      e += " 0 0 0 0 0 0 0 0";
    }
    e += "\n";
  }
  auto number = [&](short t) -> int {
    const uint16_t u = uint16_t(t);
    for (size_t j = 0; j < slots.size(); j++)
      if (slots[j] == u) return int(j);
    return 0;
  };
  for (int i = 0; i < o.nFaces; i++) {
    const CFace& f = o.Faces[i];
    const bool second = full || o.Env;
    e += "f " + std::to_string(i) + " " + std::to_string(f.n0) + " " + std::to_string(f.n1) + " " +
         std::to_string(f.n2) + " " + std::to_string(number(f.nT)) + " " +
         std::to_string(second ? number(f.nT2) : 0) + " " + std::to_string(f.flag) + " " + std::to_string(f.flag2) +
         " " + std::to_string(uint32_t(f.tag)) + "\n";
  }
  for (int k = 0; k < o.nKeys; k++)
    for (int i = 0; i < o.nVertices; i++) {
      const CVector& p = o.Keys[k][i].Stok;
      e += "k " + std::to_string(k) + " " + std::to_string(i) + " " + g(p.x) + " " + g(p.y) + " " + g(p.z) + "\n";
    }
  if (full) e += "tree " + std::to_string(tree_crc[0]) + " " + std::to_string(tree_crc[1]) + "\n";
  e += "textures " + std::to_string(slots.size()) + "\n";
  for (size_t j = 0; j < slots.size(); j++) {
    const InfoTexture& t = s.Textures[slots[j]];
    e += "t " + std::to_string(j) + " 1 " + std::to_string(t.width) + " " + std::to_string(t.height) + " " +
         std::to_string(t.hasAlpha) + " " + std::to_string(int(uint8_t(t.opacity))) + " " +
         std::to_string(crc(t.pixels, size_t(t.width) * t.height * 4)) + "\n";
    const InfoTexture& b = s.BumpTextures[slots[j]];
    if (b.used)
      e += "bump " + std::to_string(j) + " " + std::to_string(b.width) + " " + std::to_string(b.height) + " " +
           std::to_string(crc(b.pixels, size_t(b.width) * b.height)) + "\n";
    else
      e += "bump " + std::to_string(j) + " none\n";
  }
  return e + "end True\n";
}

struct Clipboard : ::testing::Test {
  CObject3D o;
  std::string pasted;
  static std::string* sink;
  void SetUp() override {
    sink = &pasted;
    EditorPasteboard = [](const char* t) { *sink = t; };
    o.Init(4, 2);
    std::strcpy(o.Name, "Crate");
    for (int i = 0; i < 4; i++) {
      CVertex& v = o.Vertices[i];
      v.Stok = {float(i), float(i * i) * 0.5f, -float(i)};
      v.Map = {0.25f * float(i), 1 - 0.25f * float(i)};
      const uint16_t bones[4] = {uint16_t(i), uint16_t(300 + i), 2, 65535};
      PackBones(v.Map2, bones);
      v.Diffuse = {0.5f, 0.25f, 0.125f, 0.125f};
    }
    o.Faces[0].Init(0, 1, 2), o.Faces[1].Init(0, 2, 3);
    o.Faces[0].nT = 7, o.Faces[1].nT = 3;
    o.Faces[0].nT2 = 5, o.Faces[1].nT2 = -1;
    o.Faces[0].flag = 2, o.Faces[1].flag2 = 9, o.Faces[1].tag = -5;
    o.Coo = {1, 2, 3}, o.Rot = {0, 90, 0};
    o.Status = 3, o.Attribut = 17, o.Attribut2 = 4, o.Attribut4 = 11, o.Group = 2, o.nGroup = 6;
    o.Planes[0] = {0, 1, 0, -2};
    o.nPlanes = 1;
    o.AllocKeys(1);
    for (int i = 0; i < 4; i++) o.Keys[0][i].Stok = {1, float(i), 2};
    o.AnimString = strdup("light 1 2 3");
    for (int n : {3, 5, 7}) texture(n, 2 + n % 3, 3);
    bump(7, 2, 2);
  }
  void texture(int n, int w, int h) {
    InfoTexture& t = Scene.Textures[n];
    t.used = 1, t.width = w, t.height = h, t.hasAlpha = uint8_t(n & 1), t.opacity = uint8_t(40 + n);
    t.pixels = static_cast<uint8_t*>(std::malloc(size_t(w) * h * 4));
    for (int i = 0; i < w * h * 4; i++) t.pixels[i] = uint8_t(i * 7 + n);
  }
  void bump(int n, int w, int h) {
    InfoTexture& t = Scene.BumpTextures[n];
    t.used = 1, t.width = w, t.height = h;
    t.pixels = static_cast<uint8_t*>(std::malloc(size_t(w) * h));
    for (int i = 0; i < w * h; i++) t.pixels[i] = uint8_t(200 - i);
  }
  void TearDown() override {
    for (InfoTexture* table : {Scene.Textures, Scene.BumpTextures})
      for (int n = 0; n < CLIPBOARD_TEXTURE_SLOTS; n++) {
        std::free(table[n].pixels);
        table[n] = InfoTexture{};
      }
    Scene.WorldObjects[0] = Scene.AddedObjects[0] = nullptr;
    Scene.WorldTrees[0] = nullptr;
    Scene.nbWorldObjects = Scene.nbAddedObjects = 0;
    EditorPasteboard = nullptr;
    CopySelectedHook = nullptr;
    o.Free();
  }
};
std::string* Clipboard::sink = nullptr;

TEST_F(Clipboard, AnAddedObjectWithoutEnvironmentMapReadsBackFieldByField) {
  Scene.AddedObjects[0] = &o;
  Scene.nbAddedObjects = 1;
  ASSERT_EQ(CopySelected(Scene, 1, 0), 0);
  const std::string py = python_read(pasted);
  ASSERT_FALSE(py.empty()) << "python3 is needed";
  // Slot 7 is met first: it becomes texture 0, slot 3 texture 1; the second
  // numbers are not copied.
  EXPECT_EQ(py, expected(o, 1, nullptr, {}, {7, 3}, Scene, pasted.size()));
}

TEST_F(Clipboard, AWorldObjectWithATreeCarriesItsSkinAndTree) {
  CTree tree;
  tree.Biped();
  Scene.WorldObjects[0] = &o;
  Scene.WorldTrees[0] = &tree;
  Scene.nbWorldObjects = 1;
  ASSERT_EQ(CopySelected(Scene, 0, 0), 0);
  std::vector<CNode*> table;
  std::vector<int> lister;
  tree.WalkListers(table, lister);
  std::vector<char> bytes(CTree::StoredSize(int(table.size())));
  const int L = tree.Store(bytes.data(), bytes.size());
  ASSERT_GT(L, 0);
  const std::string py = python_read(pasted);
  EXPECT_EQ(py, expected(o, 0, &tree, {uint32_t(L), crc(bytes.data(), size_t(L))}, {7, 3, 5}, Scene, pasted.size()));
  // zlib's own uncompress of the block gives R bytes.
  std::vector<uint8_t> block((pasted.size() - 15) / 2);
  for (size_t i = 0; i < block.size(); i++) block[i] = uint8_t(std::stoi(pasted.substr(12 + 2 * i, 2), nullptr, 16));
  uint32_t P, R;
  std::memcpy(&P, block.data(), 4), std::memcpy(&R, block.data() + 4, 4);
  std::vector<uint8_t> raw(R);
  uLongf n = R;
  ASSERT_EQ(uncompress(raw.data(), &n, block.data() + 8, P), Z_OK);
  EXPECT_EQ(n, R);
  // The engine's reader rebuilds the same mesh.
  CObject3D back;
  ClipboardContent content;
  ASSERT_TRUE(ReadClipboardText(pasted.c_str(), &back, &content));
  EXPECT_EQ(content.tree.size(), size_t(L));
  ASSERT_EQ(content.textures.size(), 3u);
  EXPECT_TRUE(content.textures[0].hasBump);
  ASSERT_EQ(back.nVertices, 4);
  ASSERT_EQ(back.nFaces, 2);
  EXPECT_STREQ(back.Name, "Crate");
  EXPECT_STREQ(back.AnimString, "light 1 2 3");
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(back.Vertices[i].Stok.y, o.Vertices[i].Stok.y);
    EXPECT_FLOAT_EQ(back.Vertices[i].Diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(back.Keys[0][i].Stok.y, float(i));
  }
  EXPECT_EQ(back.Faces[1].n2, 3);
  EXPECT_EQ(back.Faces[0].nT, 0);
  EXPECT_EQ(back.Faces[0].nT2, 2);
  EXPECT_EQ(back.Attribut4, 11);
  EXPECT_EQ(back.nGroup, 6);
  back.Free();
}

// A copy that stops leaves the pasteboard as it was; the rows answer 0
// whatever the copy did.
TEST_F(Clipboard, CopiesThatStopLeaveThePasteboard) {
  Scene.AddedObjects[0] = &o;
  Scene.nbAddedObjects = 1;
  pasted = "before";
  o.Faces[1].nT = 9;  // an empty slot
  EXPECT_EQ(CopySelected(Scene, 1, 0), -1);
  EXPECT_EQ(pasted, "before");
  ScriptBuiltinsInstall();
  CopySelectedHook = [](int kind, int n) { return CopySelected(Scene, kind, n); };
  EXPECT_EQ(builtin_test::call("addedCopyToClipboard", builtin_test::Args().i(0)), 0);
  EXPECT_EQ(pasted, "before");
  o.Faces[1].nT = 3;
  EXPECT_EQ(builtin_test::call("addedCopyToClipboard", builtin_test::Args().i(0)), 0);
  EXPECT_NE(pasted, "before");
  // No object: the payload is the texture count 0 alone.
  ASSERT_EQ(CopySelected(Scene, 1, 5), 0);
  EXPECT_EQ(python_read(pasted), "length " + std::to_string(pasted.size()) + " " + std::to_string(pasted.size()) +
                                     "\ntextures 0\nend True\n");
}

TEST_F(Clipboard, NoFacesAndALongTextKeepTheRecordWhole) {
  CObject3D bare;
  bare.Init(1, 0);
  std::strcpy(bare.Name, "Dot");
  bare.AnimString = static_cast<char*>(std::malloc(5001));
  std::memset(bare.AnimString, 'a', 5000);
  bare.AnimString[5000] = 0;
  Scene.AddedObjects[0] = &bare;
  Scene.nbAddedObjects = 1;
  ASSERT_EQ(CopySelected(Scene, 1, 0), 0);
  EXPECT_EQ(python_read(pasted), expected(bare, 1, nullptr, {}, {}, Scene, pasted.size()));
  CObject3D back;
  ClipboardContent content;
  ASSERT_TRUE(ReadClipboardText(pasted.c_str(), &back, &content));
  EXPECT_EQ(std::strlen(back.AnimString), size_t(CLIPBOARD_TEXT_MAX));
  back.Free();
  bare.Free();
}

// A text made of a payload as given (packed by zlib here).
std::string text_of(const std::vector<uint8_t>& payload, int dP = 0, int dR = 0, bool corrupt = false) {
  std::vector<uint8_t> packed(compressBound(payload.size()));
  uLongf n = packed.size();
  compress(packed.data(), &n, payload.data(), payload.size());
  packed.resize(n);
  if (corrupt) packed[packed.size() / 2] ^= 0x55;
  std::vector<uint8_t> block(8);
  const uint32_t P = uint32_t(n) + uint32_t(dP), R = uint32_t(payload.size()) + uint32_t(dR);
  std::memcpy(block.data(), &P, 4), std::memcpy(block.data() + 4, &R, 4);
  block.insert(block.end(), packed.begin(), packed.end());
  std::string t = "TARNWICKCOPY";
  for (uint8_t b : block) t += COPYPASTE[b >> 4], t += COPYPASTE[b & 15];
  return t + "END";
}

TEST_F(Clipboard, TheReaderRefusesDamagedTexts) {
  Scene.AddedObjects[0] = &o;
  Scene.nbAddedObjects = 1;
  ASSERT_EQ(CopySelected(Scene, 1, 0), 0);
  const std::string good = pasted;
  const std::vector<uint8_t> g0 = {0, 0, 0, 0};
  std::vector<uint8_t> short_record = {1, 0, 0, 0, 1, 0, 0, 0, 'X'};
  std::vector<uint8_t> many_vertices(200, 0);
  many_vertices[0] = 1, many_vertices[4] = 1;
  many_vertices[8 + 64 + 3] = 0x10;  // V = 2^28
  std::string bad_digit = good;
  bad_digit[20] = 'g';
  std::string lower = good;
  lower[12] = 'a';
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"keyword", "TARNWICKCOPZ" + good.substr(12)},
      {"end mark", good.substr(0, good.size() - 1) + "X"},
      {"odd digits", good.substr(0, 13) + good.substr(14)},
      {"a bad digit", bad_digit},
      {"a lower-case digit", lower},
      {"P beyond the block", text_of(g0, 1)},
      {"R beyond the bound", text_of(g0, 0, int(CLIPBOARD_RAW_MAX))},
      {"R not the inflated length", text_of(g0, 0, 1)},
      {"a zlib error", text_of(std::vector<uint8_t>(64, 7), 0, 0, true)},
      {"a short record", text_of(short_record)},
      {"counts beyond the bytes", text_of(many_vertices)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CObject3D back;
    ClipboardContent content;
    EXPECT_FALSE(ReadClipboardText(c.text.c_str(), &back, &content));
    back.Free();
  }
  CObject3D back;
  ClipboardContent content;
  EXPECT_TRUE(ReadClipboardText(text_of(g0).c_str(), &back, &content)) << "the payload of a copy of nothing";
  EXPECT_TRUE(ReadClipboardText(good.c_str(), &back, &content));
  back.Free();
  for (char d = 0; d < 127; d++) {
    const int want = d >= '0' && d <= '9' ? d - '0' : d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
    EXPECT_EQ(getCOPYPASTE(d), want) << int(d);
  }
}

TEST_F(Clipboard, AFaceNamingAVertexPastTheCountIsRefused) {
  o.Faces[1].n2 = 4;
  Scene.AddedObjects[0] = &o;
  Scene.nbAddedObjects = 1;
  ASSERT_EQ(CopySelected(Scene, 1, 0), 0);
  CObject3D back;
  ClipboardContent content;
  EXPECT_FALSE(ReadClipboardText(pasted.c_str(), &back, &content));
  EXPECT_EQ(back.nVertices, 0);
  back.Free();
}

}  // namespace
