// Object buffers on the primary scene: packed objects read back field by
// field, texture offsets, words at offsets, the text slots, and buffers
// that were not written by the pack built-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mesh/object3d.h"
#include "net/builtins/net_builtins.h"
#include "scene/classQOR.h"
#include "tests/net/builtins/script_run.h"

namespace {

using net_builtins_test::Script;

CObject3D* Triangle(float x, short texture) {
  auto* o = new CObject3D;
  o->Init(3, 1);
  o->Vertices[0].Stok = {x, 0, 0};
  o->Vertices[1].Stok = {x + 1, 0, 0};
  o->Vertices[2].Stok = {x, 1, 0};
  o->Faces[0].Init(0, 1, 2);
  o->Faces[0].nT = texture;
  o->SetFaces();
  return o;
}

class NetObjectBuffers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NetBuiltinsInstall(); }
  void SetUp() override {
    ActualScene = &Scene;
    Scene.WorldObjects[0] = Triangle(3, 2);
    Scene.nbWorldObjects = 1;
    CObject3D* added = Triangle(5, 1);
    added->ObjSecond = Triangle(7, 4);
    Scene.AddedObjects[0] = added;
    Scene.AddedObjects[1] = Triangle(9, 6);
    Scene.nbAddedObjects = 2;
  }
  void TearDown() override {
    for (CObject3D** table : {Scene.WorldObjects, Scene.AddedObjects})
      for (int i = 0; i < 8; i++) {
        if (table[i]) table[i]->Free();
        delete table[i];
        table[i] = nullptr;
      }
    Scene.nbWorldObjects = Scene.nbAddedObjects = 0;
  }
};

TEST_F(NetObjectBuffers, PackedObjectsComeBackWithTheirChildAndTextureOffset) {
  Script s;
  s.open("char w[4];\nchar a[4];\nchar b[4];\nint lw;\nint la;\nint lb;\nint nw;\nint na;\nint nb;\nint flag;\n"
         "int over;\nint missing;\nint same;\n",
         "lw = bufferStoreObjectWorld(0, \"w\");\nla = bufferStoreObjectAdded(0, \"a\");\n"
         "lb = bufferStoreObjectAdded(1, \"b\");\nflag = bufferGetInt(\"b\", 0);\n"
         "bufferSetObjectTextureOffset(5);\nnw = bufferReadObjectWorld(\"w\", 0, lw);\n"
         "bufferSetObjectTextureOffset(0);\nna = bufferReadObjectAdded(\"a\", 0, la);\n"
         "nb = bufferReadObjectAdded(\"b\", 0, lb);\n"
         "over = bufferReadObjectWorld(\"w\", 1, lw);\nmissing = bufferReadObjectWorld(\"nothing\", 0, lw);\n"
         "same = bufferReadObjectWorldNum(0, \"w\", 0, lw);\n");
  EXPECT_GT(s.global("lw"), 4);
  EXPECT_EQ(s.global("flag"), 0);  // no child
  EXPECT_EQ(s.global("nw"), 1);
  EXPECT_EQ(s.global("na"), 2);
  EXPECT_EQ(s.global("nb"), 3);
  EXPECT_EQ(s.global("over"), -1);  // the range runs past the text
  EXPECT_EQ(s.global("missing"), -1);
  EXPECT_EQ(s.global("same"), 0);
  ASSERT_EQ(Scene.nbWorldObjects, 2);
  ASSERT_EQ(Scene.nbAddedObjects, 4);
  CObject3D* w = Scene.WorldObjects[1];
  ASSERT_EQ(w->nFaces, 1);
  EXPECT_EQ(w->Faces[0].nT, 7);
  EXPECT_FLOAT_EQ(w->Vertices[1].Stok.x, 4);
  EXPECT_EQ(w->Modified, 1);
  EXPECT_EQ(Scene.WorldObjects[0]->Faces[0].nT, 2);
  CObject3D* a = Scene.AddedObjects[2];
  ASSERT_NE(a->ObjSecond, nullptr);
  EXPECT_FLOAT_EQ(a->ObjSecond->Vertices[0].Stok.x, 7);
  EXPECT_EQ(a->ObjSecond->Faces[0].nT, 4);
  EXPECT_EQ(Scene.AddedObjects[3]->ObjSecond, nullptr);
}

TEST_F(NetObjectBuffers, WordsSlotsAndBadInput) {
  Script s;
  s.open("char t[16];\nchar u[16];\nint i;\nint got;\nfloat f;\nfloat nf;\nint past;\nint slot;\nint back;\n"
         "int neg;\nint badslot;\nint garbage;\nint badobj;\nint notext;\nint unset;\n",
         "unset = bufferGetCharPtr(5, \"u\");\n"
         "bufferSetInt(\"t\", 4, 123456);\ngot = bufferGetInt(\"t\", 4);\n"
         "bufferSetFloat(\"t\", 8, 2.5);\nf = bufferGetFloat(\"t\", 8);\nnf = bufferGetFloat(\"nothing\", 0);\n"
         "past = bufferSetInt(\"t\", 13, 1);\n"
         "slot = bufferSetCharPtr(3, \"t\");\nstrcpy(t, \"changed\");\nback = bufferGetCharPtr(3, \"u\");\n"
         "badslot = bufferSetCharPtr(1024, \"t\");\n"
         "garbage = bufferReadObjectWorld(\"t\", 0, 16);\n"
         "badobj = bufferStoreObjectWorld(9, \"t\");\nnotext = bufferGetInt(\"i\", 0);\n"
         "neg = bufferGetCharPtr(-1, \"t\");\n");
  EXPECT_EQ(s.global("unset"), 1) << "a slot nothing stored in reads as an empty text";
  EXPECT_EQ(s.global("got"), 123456);
  EXPECT_FLOAT_EQ(s.var("f").value_float, 2.5f);
  EXPECT_FLOAT_EQ(s.var("nf").value_float, -1.0f);
  EXPECT_EQ(s.global("past"), -1);
  EXPECT_EQ(s.global("slot"), 1);
  EXPECT_EQ(s.global("back"), 1);
  int word;
  memcpy(&word, s.var("u").text + 4, 4);
  EXPECT_EQ(word, 123456);  // the slot kept a copy of the earlier text
  EXPECT_EQ(s.global("badslot"), -1);
  EXPECT_EQ(s.global("garbage"), -1);
  EXPECT_EQ(Scene.nbWorldObjects, 1);
  EXPECT_EQ(s.global("badobj"), -1);
  EXPECT_EQ(s.global("notext"), 0);
  EXPECT_EQ(s.global("neg"), 1);
  EXPECT_EQ(s.var("t").text, nullptr);
}

}  // namespace
