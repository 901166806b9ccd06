// The current object's attributes and its information text: the size texts
// against python's formatting of the same byte counts, the texture sizes,
// the light and kind labels, long names and short buffers.
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/textbuf.h"
#include "scene/bounds.h"
#include "scene/edit/edit_object_info.h"
#include "tests/scene/edit/edit_scene.h"
#include "tests/support/support.h"

namespace edit_object_info_test {

using edit_test::FacedScene;

class EditObjectInfo : public FacedScene {
 protected:
  std::string info(size_t cap = 4096) {
    std::vector<char> text(cap, 'x');
    char name[MESH_NAME_SIZE];
    SetTextForSelectedWorldObject(*scene, text.data(), cap, name, sizeof name);
    return text.data();
  }
};

void ReleaseMesh(CObject3D*& o) {
  o->Free();
  delete o;
  o = nullptr;
}

std::string SizeText(int64_t n) {
  char b[SIZE_TEXT_MAX];
  const int written = printMOKOGO(b, sizeof b, n);
  EXPECT_EQ(written, int(std::strlen(b)));
  return b;
}

TEST(EditSizeTexts, EqualPythonFormatting) {
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const std::vector<int64_t> counts = {0,          1,          1023,          1024,          1025,      21840,
                                       1048575,    1048576,    1048577,       5000000,       1073741824,
                                       1073741825, 2147483647, 3000000000LL,  123456789012LL};
  std::string list;
  for (int64_t n : counts) list += std::to_string(n) + ",";
  // The scale in single precision, the text as printf's "%3.3f" of it.
  const std::string script =
      "import numpy as np\n"
      "for n in [" + list + "]:\n"
      "    f = np.float32(n)\n"
      "    if n > 1 << 30: print('%3.3fGo' % float(f * np.float32(2.0 ** -30)))\n"
      "    elif n > 1 << 20: print('%3.3fMo' % float(f * np.float32(2.0 ** -20)))\n"
      "    elif n > 1 << 10: print('%3.3fKo' % float(f * np.float32(2.0 ** -10)))\n"
      "    else: print('%do' % n)\n";
  std::istringstream in(qor_test::run_output(std::string(python) + " -c \"" + script + "\""));
  for (int64_t n : counts) {
    std::string want;
    ASSERT_TRUE(std::getline(in, want)) << n;
    EXPECT_EQ(SizeText(n), want) << n;
  }
  // The steps at each unit's edge.
  EXPECT_EQ(SizeText(1024), "1024o");
  EXPECT_EQ(SizeText(1025), "1.001Ko");
  EXPECT_EQ(SizeText(1048576), "1024.000Ko");
  EXPECT_EQ(SizeText(1048577), "1.000Mo");
  // A short buffer is cut.
  char small[4];
  EXPECT_EQ(printMOKOGO(small, sizeof small, 5000000), 3);
  EXPECT_STREQ(small, "4.7");
}

TEST(EditSizeTexts, TextureBytesWithReducedLevels) {
  struct Case {
    int w, h;
    int64_t bytes;
  };
  const Case cases[] = {{8, 8, 336},  {1, 64, 0},     {4, 2, 32},        {64, 64, 21840},
                        {2, 2, 16},   {-8, 8, 0},     {5, 9, 180 + 32},  {65536, 65536, 22906492240LL}};
  for (const Case& c : cases) EXPECT_EQ(sizetex(c.w, c.h), c.bytes) << c.w << " x " << c.h;
}

TEST_F(EditObjectInfo, MeshAndTextureSizes) {
  CObject3D* o = world(1);
  // 8 vertices and 12 faces.
  EXPECT_STREQ(sizeVBKO(o), "400o");
  EXPECT_STREQ(ss_mem_VB, "400o");
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = f < 6 ? 5 : short(500 + f);
  scene->Textures[5].width = scene->Textures[5].height = 64;
  scene->BumpTextures[5].width = 8, scene->BumpTextures[5].height = 8;
  EXPECT_STREQ(sizeVBTEX(*scene, o), "21.328Ko");
  EXPECT_STREQ(sizeVBBUMP(*scene, o), "336o");
  o->Faces[0].nT = -3;
  o->Faces[1].nT = 447;
  scene->Textures[447].width = scene->Textures[447].height = 2;
  EXPECT_STREQ(sizeVBTEX(*scene, o), "21.344Ko");  // 21,840 + 16 bytes
  scene->Textures[5].width = scene->Textures[5].height = 0;
  scene->Textures[447].width = scene->Textures[447].height = 0;
  scene->BumpTextures[5].width = scene->BumpTextures[5].height = 0;
}

TEST_F(EditObjectInfo, AttributeChangesOnTheCurrentObject) {
  const std::string longName(300, 'n');
  ModifySelectedWOName(*scene, longName.c_str());
  EXPECT_EQ(std::strlen(world(1)->Name), size_t(MESH_NAME_SIZE - 1));
  world(1)->Modified = 0;
  ModifySelectedWOName(*scene, "door");
  ModifySelectedWOAttributes(*scene, 88);
  EXPECT_STREQ(world(1)->Name, "door");
  EXPECT_EQ(world(1)->Status, 88);
  EXPECT_EQ(world(1)->Modified, 0);
  ModifySelectedWOEnv(*scene, true);
  EXPECT_EQ(world(1)->Env, 1);
  EXPECT_EQ(world(1)->Modified, 1);
  TOGGLE_ADDED = 1;
  ModifySelectedWOEnv(*scene, true);
  EXPECT_EQ(added(1)->Env, 1);
  // No current object: nothing.
  for (int n : {-1, 4, 9000}) {
    scene->SelectedObject = n;
    ModifySelectedWOName(*scene, "x");
    ModifySelectedWOAttributes(*scene, 3);
    ModifySelectedWOEnv(*scene, false);
  }
  EXPECT_EQ(added(1)->Env, 1);
}

TEST_F(EditObjectInfo, WorldText) {
  CObject3D* o = world(1);
  qor::str_copy(o->Name, "crate");
  o->Params[LIGHT_BLOCK_LIGHTS] = -666, o->Params[LIGHT_BLOCK_LIGHTS + 1] = -1, o->Params[LIGHT_BLOCK_LIGHTS + 2] = 3;
  o->nGroup = 1;
  const std::string t = info();
  EXPECT_EQ(t.rfind("X:3.000 , Y:0.000 , Z:0.000 \r\nRX:0.000", 0), 0u) << t;
  for (const char* piece : {"DX:1.000 , DY:1.000 , DZ:1.000 \r\n", "Object 1 [crate]\r\n", "Planes:0 Keys:0\r\n",
                            "Nf=12 Nv=8\r\n", "MEM:400o TEX:0o BUMP:0o\r\n", "[DAYLIGHT][NO][LIGHT3]\r\n",
                            "R=1.732\r\nSECOND SCENE"})
    EXPECT_NE(t.find(piece), std::string::npos) << piece << " in " << t;
  // The box was measured again from the vertices.
  EXPECT_EQ(o->XMax, 1.0f);
  // With a drawing mesh the counts show both.
  scene->WorldPrecalcObjects[1] = edit_test::faced_cube(CVector{0, 0, 0}, true);
  EXPECT_NE(info().find("Nf=12/12 Nv=8/36\r\n"), std::string::npos);
  ReleaseMesh(scene->WorldPrecalcObjects[1]);
}

TEST_F(EditObjectInfo, AddedText) {
  TOGGLE_ADDED = 1;
  CObject3D* o = added(1);
  qor::str_copy(o->Name, "lamp");
  o->Params[0] = 2, o->Params[1] = -1;
  o->Params[LIGHT_BLOCK_NEAR] = -666, o->Params[LIGHT_BLOCK_NEAR + 1] = -1, o->Params[LIGHT_BLOCK_NEAR + 2] = 3;
  o->Attribut = 8 | 2;
  o->nGroup = 7;
  qor::str_copy(world(2)->Name, "room");
  struct Case {
    int owner;
    const char* ref;
  };
  const Case refs[] = {{-1, "Tag:(VOID) [LIGHT2,NO]"}, {2, "Tag:(room) [LIGHT2,NO]"}, {4, "Tag:(NO REFERENCE)"}};
  for (const Case& c : refs) {
    scene->AddedOwner[1] = c.owner;
    EXPECT_NE(info().find(c.ref), std::string::npos) << c.ref;
  }
  const std::string t = info();
  for (const char* piece : {"Object 1 [lamp]\r\nKeys:0\r\nNf=12 Nv=8\r\nMEM:400o", "Lights:[DAYLIGHT,NO,LIGHT3]\r\n",
                            "\r\nEXTERIOR\r\nDONT CAST SHADOWS\r\n\r\n"})
    EXPECT_NE(t.find(piece), std::string::npos) << piece << " in " << t;
  EXPECT_EQ(t.substr(t.size() - 4), "\r\n\r\n") << "no LOD: an empty last line";
  // A level-of-detail mesh and the splat kinds.
  o->ObjSecond = edit_test::faced_cube(CVector{0, 0, 0});
  o->Status = 88;
  const std::string lod = info();
  EXPECT_NE(lod.find("Nv=8\r\nGAUSSIAN SPLATS\r\nMEM:"), std::string::npos) << lod;
  EXPECT_EQ(lod.substr(lod.size() - 20), "\r\nLOD:(8,12) VB:400o") << lod;
  o->Status = 99;
  EXPECT_NE(info().find("TEXTURE SPLATS"), std::string::npos);
  o->Status = 120;
  EXPECT_NE(info().find("Nv=8\r\n\r\nMEM:"), std::string::npos);
  ReleaseMesh(o->ObjSecond);
}

TEST_F(EditObjectInfo, ShortBuffersAndNoObject) {
  qor::str_copy(world(1)->Name, "a long name for a small buffer");
  char text[16], name[5];
  std::memset(text, 'x', sizeof text);
  SetTextForSelectedWorldObject(*scene, text, sizeof text, name, sizeof name);
  EXPECT_STREQ(name, "a lo");
  EXPECT_STREQ(text, "X:3.000 , Y:0.0");
  // An unterminated name is read only within its record.
  std::memset(world(1)->Name, 'q', MESH_NAME_SIZE);
  char wide[MESH_NAME_SIZE + 8];
  SetTextForSelectedWorldObject(*scene, text, sizeof text, wide, sizeof wide);
  EXPECT_EQ(std::strlen(wide), size_t(MESH_NAME_SIZE - 1));
  scene->SelectedObject = 4;
  SetTextForSelectedWorldObject(*scene, text, sizeof text, name, sizeof name);
  EXPECT_STREQ(text, "");
  EXPECT_STREQ(name, "(nul");
  char full[8];
  SetTextForSelectedWorldObject(*scene, text, sizeof text, full, sizeof full);
  EXPECT_STREQ(full, "(null)");
}

}  // namespace edit_object_info_test
