// The model container and its files: the chunked file round trip and its
// blocks inflated by python's zlib, refused chunk streams, the older files
// made from their layouts with python's struct, the frame computation and
// the key interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/datacontainer.h"
#include "formats/models/model.h"
#include "tests/support/support.h"

namespace {

const std::string kPeer = QOR_SOURCE_DIR "/tests/formats/models/model_peer.py";

std::string Temp(const std::string& name) { return testing::TempDir() + name; }

void SaveFile(const std::string& path, const std::vector<uint8_t>& b) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
}

// One mesh of 3 vertices and 1 face with a texture and a material.
void Triangle(BASIC3D& m, int id = 1) {
  BASIC3D_Mesh& M = m.Mesh(id);
  M.name = "tri";
  M.hasName = true;
  M.position = {1, 2, 3};
  M.object = new CObject3D();
  M.object->Init(3, 1);
  const float p[3][5] = {{0, 0, 0, 0.25f, 0.5f}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};
  for (int i = 0; i < 3; i++) {
    M.object->Vertices[i].Stok = {p[i][0], p[i][1], p[i][2]};
    M.object->Vertices[i].Map = {p[i][3], p[i][4]};
  }
  M.object->Faces[0].Init(0, 1, 2);
  M.object->Faces[0].nT = 0;
}

// A chunked file around a chunk stream the test writes itself.
std::vector<uint8_t> Wrap(CDataContainer& c, const char* tag = "XXX3Dv1.1") {
  const uint32_t raw = c.getLength();
  c.compress();
  const uint32_t stored = raw ? c.getLZLength() : 0;
  std::vector<uint8_t> out(45 + stored + 8, 0);
  memcpy(out.data(), tag, 9);
  memcpy(out.data() + 9, "HDR_", 4);
  memcpy(out.data() + 37, &stored, 4);
  memcpy(out.data() + 41, &raw, 4);
  if (stored) memcpy(out.data() + 45, c.getLZData(), stored);
  return out;
}

void Transform(CDataContainer& c, const char* name, float w = 1) {
  c.storeString(name);
  c.storeInt(-1);
  c.storeVector(0, 0, 0);
  c.storeVector(0, 0, 0);
  c.storeFloat(w);
  c.storeVector(1, 1, 1);
  c.storeVector(0, 0, 0);
  c.storeVector(0, 0, 0);
  c.storeFloat(1);
  c.storeVector(1, 1, 1);
}

void MeshChunk(CDataContainer& c, int id, uint32_t flags, int v, int f, int corner = 2) {
  c.storeData("MESH", 4);
  c.storeUInt(flags);
  c.storeInt(id);
  Transform(c, "m");
  c.storeInt(v);
  c.storeUInt((uint32_t)f);
  for (int i = 0; i < v; i++) {
    c.storeVector((float)i, 0, (float)(i % 2));
    c.storeMap(0, 0);
  }
  for (int i = 0; i < f; i++) {
    c.storeUInt(0);
    c.storeUInt(1);
    c.storeUInt((uint32_t)corner);
    c.storeUInt(0);
    c.storeUInt(0);
  }
}

TEST(ModelFile, SavedFileInflatesWithZlibAndReadsBack) {
  BASIC3D m;
  Triangle(m);
  BASIC3D_Texture t;
  t.id = 5;
  t.name = "wood.png";
  m.textures.push_back(t);
  BASIC3D_Material mat;
  mat.id = 7;
  mat.texture = 0;
  mat.diffuse[1] = 0.5f;
  m.materials.push_back(mat);
  // Two morph frames, every z 0: the z bounds meet and read back as 0.
  CObject3D* o = m.Mesh(1).object;
  o->AllocKeys(2);
  for (int k = 0; k < 2; k++)
    for (int i = 0; i < 3; i++) o->Keys[k][i].InitStok((float)i + k, (float)(k * i), 0);

  const std::string path = Temp("model_round.b3d");
  ASSERT_TRUE(m.Save(path.c_str()));
  std::vector<uint8_t> bytes = qor_test::read_bytes(path);
  ASSERT_GE(bytes.size(), 53u);
  EXPECT_EQ(0, memcmp(bytes.data(), "XXX3Dv1.1HDR_", 13));
  const uint32_t head[6] = {1, 0, 0, 0, 1, 1};
  EXPECT_EQ(0, memcmp(bytes.data() + 13, head, 24));
  EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(bytes.end() - 8, bytes.end()));
  const std::string z = qor_test::run_output_line("python3 " + kPeer + " stream " + path);
  // Raw length of block 1, of block 2 (empty), of the stream, first tag.
  std::istringstream zs(z);
  uint32_t r1 = 0, r2 = 1, joined = 0;
  std::string first;
  zs >> r1 >> r2 >> joined >> first;
  EXPECT_EQ(r2, 0u) << z;
  EXPECT_EQ(joined, r1) << z;
  memcpy(&joined, bytes.data() + 41, 4);
  EXPECT_EQ(joined, r1) << z;
  EXPECT_EQ(first, "MESH") << z;

  BASIC3D back;
  ASSERT_TRUE(back.LoadBASIC3D(path.c_str())) << back.error;
  BASIC3D_Mesh* M = back.GetMesh("tri");
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(M->id, 1);
  EXPECT_FLOAT_EQ(M->position.y, 2);
  ASSERT_NE(M->object, nullptr);
  ASSERT_EQ(M->object->nVertices, 3);
  ASSERT_EQ(M->object->nFaces, 1);
  EXPECT_FLOAT_EQ(M->object->Vertices[0].Map.x, 0.25f);
  EXPECT_EQ(M->object->Faces[0].n2, 2);
  ASSERT_EQ(back.textures.size(), 1u);
  EXPECT_EQ(back.textures[0].name, "wood.png");
  EXPECT_EQ(back.textures[0].params[0], 8u);
  ASSERT_NE(back.GetMaterial(7), nullptr);
  EXPECT_FLOAT_EQ(back.GetMaterial(7)->diffuse[1], 0.5f);
  ASSERT_EQ(M->object->nKeys, 2);
  EXPECT_EQ(M->morphFrames, 2u);
  for (int k = 0; k < 2; k++)
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(M->object->Keys[k][i].Stok.x, (float)i + k, 0.01f);
      EXPECT_NEAR(M->object->Keys[k][i].Stok.y, (float)(k * i), 0.01f);
      EXPECT_EQ(M->object->Keys[k][i].Stok.z, 0.0f);
    }
}

TEST(ModelFile, FlagsLeaveOutChunks) {
  BASIC3D m;
  Triangle(m);
  m.Mesh(1).object->AllocKeys(1);
  std::vector<uint8_t> b4, b6;
  ASSERT_TRUE(m.SaveBytes(b4, 4));
  ASSERT_TRUE(m.SaveBytes(b6, 6));
  SaveFile(Temp("model_f4.b3d"), b4);
  SaveFile(Temp("model_f6.b3d"), b6);
  EXPECT_NE(qor_test::run_output_line("python3 " + kPeer + " stream " + Temp("model_f4.b3d")).find(" ANI2"),
            std::string::npos);
  uint32_t raw = 1;
  memcpy(&raw, b6.data() + 41, 4);
  EXPECT_EQ(raw, 0u);
}

TEST(ModelFile, TagAndEndChunk) {
  BASIC3D m;
  CDataContainer c2;
  MeshChunk(c2, 3, 0, 3, 1);
  c2.storeData("ENDF", 4);
  c2.storeData("MESH\xff\xff", 6);  // never read
  const std::vector<uint8_t> f = Wrap(c2, "ABC3Dv1.1");
  ASSERT_TRUE(m.LoadBASIC3D(f.data(), f.size())) << m.error;
  ASSERT_NE(m.FindMesh(3), nullptr);
  EXPECT_EQ(m.FindMesh(3)->object->nFaces, 1);
  CDataContainer c3;
  const std::vector<uint8_t> old = Wrap(c3, "3Dv1.0xxx");
  EXPECT_FALSE(m.LoadBASIC3D(old.data(), old.size()));
}

TEST(ModelFile, RotationIsNormalisedAndMorphBeforeMeshHasNoObject) {
  CDataContainer c;
  c.storeData("ANI3", 4);
  c.storeInt(9);
  c.storeUInt(1);
  c.storeUInt(0);
  c.storeUInt(64);
  c.storeUInt(0);
  c.storeUInt(3);
  for (int i = 0; i < 3; i++) c.storeVector(1, 1, 1);
  c.storeData("CAM_", 4);
  c.storeUInt(0);
  c.storeUInt(0);
  c.storeFloat(0);
  c.storeInt(4);
  Transform(c, "cam", 2);
  c.storeUInt(0);
  c.storeFloat(0);
  c.storeFloat(0);
  BASIC3D m;
  const std::vector<uint8_t> f = Wrap(c);
  ASSERT_TRUE(m.LoadBASIC3D(f.data(), f.size())) << m.error;
  ASSERT_NE(m.FindMesh(9), nullptr);
  EXPECT_EQ(m.FindMesh(9)->object, nullptr);
  const CQuaternion& q = m.GetMesh("cam")->rotation;
  EXPECT_FLOAT_EQ(q.s, 1);
  EXPECT_FLOAT_EQ(q.n.x, 0);
}

TEST(ModelFile, KeysForAHeldMeshJoinIt) {
  BASIC3D m;
  Triangle(m, 2);
  CDataContainer c;
  c.storeData("ANIM", 4);
  c.storeInt(2);
  c.storeUInt(1);
  c.storeUInt(0);
  c.storeUInt(2);  // position-only keys
  c.storeInt(6);
  c.storeVector(1, 2, 3);
  const std::vector<uint8_t> f = Wrap(c);
  ASSERT_TRUE(m.LoadBASIC3D(f.data(), f.size())) << m.error;
  ASSERT_EQ(m.meshes.size(), 1u);
  ASSERT_NE(m.Mesh(2).object, nullptr);
  BASIC3D_Key* k = m.Mesh(2).FindKey(6);
  ASSERT_NE(k, nullptr);
  EXPECT_FLOAT_EQ(k->position->z, 3);
  EXPECT_FLOAT_EQ(k->rotation->s, 1);
}

// Each stream is refused and the model keeps the mesh it held.
TEST(ModelFile, RefusedStreamsLeaveTheModel) {
  struct Case {
    const char* what;  // part of the reason given
    void (*build)(CDataContainer&);
  };
  const Case cases[] = {
      {"corner outside", [](CDataContainer& c) { MeshChunk(c, 2, 0, 3, 1, 3); }},
      {"vertex count larger",
       [](CDataContainer& c) {
         c.storeData("MESH", 4);
         c.storeUInt(0);
         c.storeInt(2);
         Transform(c, "m");
         c.storeInt(100000);
         c.storeUInt(1);
       }},
      {"transform cut off", [](CDataContainer& c) { c.storeData("MESH\0\0\0\0\2\0\0\0name", 17); }},
      {"string without its end", [](CDataContainer& c) { c.storeData("TEX_\1\0\0\0abc", 11); }},
      {"more than 1024",
       [](CDataContainer& c) {
         MeshChunk(c, 2, 0, 1, 0);
         c.storeData("ANIM", 4);
         c.storeInt(2);
         c.storeUInt(1025);
         c.storeUInt(0);
         c.storeUInt(64);
         c.storeUInt(0);
         c.storeUInt(1);
         for (int i = 0; i < 1025; i++) c.storeVector(0, 0, 0);
       }},
      {"more than 32 influences",
       [](CDataContainer& c) {
         MeshChunk(c, 2, 4, 1, 0);
         c.storeInt(0);
         c.storeUInt(33);
         for (int i = 0; i < 33 * 6; i++) c.storeFloat(0);
         c.storeInt(-1);
       }},
      {"key count larger",
       [](CDataContainer& c) {
         c.storeData("ANIM", 4);
         c.storeInt(2);
         c.storeUInt(100);
         c.storeUInt(0);
         c.storeUInt(0);
       }},
  };
  for (const Case& k : cases) {
    BASIC3D m;
    Triangle(m, 2);
    CDataContainer c;
    k.build(c);
    const std::vector<uint8_t> f = Wrap(c);
    EXPECT_FALSE(m.LoadBASIC3D(f.data(), f.size())) << k.what;
    EXPECT_NE(m.error.find(k.what), std::string::npos) << m.error;
    ASSERT_EQ(m.meshes.size(), 1u) << k.what;
    EXPECT_EQ(m.Mesh(2).name, "tri") << k.what;
    EXPECT_EQ(m.Mesh(2).object->nVertices, 3) << k.what;
    EXPECT_EQ(m.textures.size(), 0u) << k.what;
  }
}

TEST(ModelFile, SkinnedMeshRoundTripAndZeroWeights) {
  BASIC3D m;
  Triangle(m);
  BASIC3D_Mesh& M = m.Mesh(1);
  M.flags = BASIC3D_SKINNED;
  auto* inf = new BASIC3D_Influence[3];
  M.object->Influences = inf;
  inf[0].count = 1;
  inf[0].offsets[0] = {5, 6, 7};
  inf[0].bones[0] = 1;
  inf[0].weights[0] = 1;
  inf[1].count = 1;  // zero weight: stays at rest
  inf[1].weights[0] = 0;
  inf[1].bones[0] = 1;
  std::vector<uint8_t> b;
  ASSERT_TRUE(m.SaveBytes(b));
  BASIC3D back;
  ASSERT_TRUE(back.LoadBASIC3D(b.data(), b.size())) << back.error;
  BASIC3D_Influence* r = back.Mesh(1).Influences();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].count, 1);
  EXPECT_FLOAT_EQ(r[0].offsets[0].z, 7);
  back.Mesh(1).position = {0, 0, 0};
  back.ComputeFrame(-1, 0);
  const CObject3D* o = back.Mesh(1).object;
  EXPECT_FLOAT_EQ(o->Vertices[0].Calc.x, 5);
  EXPECT_FLOAT_EQ(o->Vertices[1].Calc.x, 1);
  EXPECT_FALSE(std::isnan(o->Vertices[2].Calc.x));
}

class OldFiles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = Temp("oldmodels");
    ASSERT_TRUE(qor_test::run("mkdir -p " + dir + " && python3 " + kPeer + " old " + dir));
  }
  static std::string dir;
  std::string at(const char* n) { return dir + "/" + n; }
};
std::string OldFiles::dir;

TEST_F(OldFiles, BangFileWithMorphFrames) {
  BASIC3D m;
  ASSERT_TRUE(m.Load(at("morph.b").c_str())) << m.error;
  BASIC3D_Mesh* M = m.GetMesh("MORPH");
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(M->id, 0);
  const CObject3D* o = M->object;
  EXPECT_EQ(o->nKeys, 2);
  EXPECT_FLOAT_EQ(o->Vertices[0].Stok.x, 1);
  EXPECT_FLOAT_EQ(o->Vertices[0].Stok.y, -1);
  EXPECT_FLOAT_EQ(o->Vertices[0].Stok.z, -2);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.x, 0);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.y, 1);
  EXPECT_FLOAT_EQ(o->Keys[1][0].Stok.x, 2);
  EXPECT_STREQ(o->Name, "MORPH");

  // A second older file replaces mesh 0's object and keeps other meshes.
  Triangle(m, 5);
  ASSERT_TRUE(m.Load(at("still.b").c_str())) << m.error;
  EXPECT_EQ(m.Mesh(0).name, "OBJECT");
  EXPECT_EQ(m.Mesh(0).object->nKeys, 0);
  EXPECT_EQ(m.meshes.size(), 2u);
}

TEST_F(OldFiles, RawQuadAndVersion10) {
  BASIC3D m;
  ASSERT_TRUE(m.Load(at("quad.raw").c_str())) << m.error;
  const CObject3D* o = m.GetMesh("OBJ94")->object;
  ASSERT_EQ(o->nFaces, 2);
  EXPECT_EQ(o->Faces[1].n0, 0);
  EXPECT_EQ(o->Faces[1].n1, 2);
  EXPECT_EQ(o->Faces[1].n2, 3);
  ASSERT_TRUE(m.Load(at("v10.old").c_str())) << m.error;
  o = m.GetMesh("OBJECT")->object;
  EXPECT_FLOAT_EQ(o->Vertices[2].Stok.z, 9);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.y, 0.5f);
  EXPECT_TRUE(testobj3Dold(at("v10.old").c_str()));
  EXPECT_FALSE(testobj3Dold(at("none").c_str()));
  std::vector<uint8_t> b;
  ASSERT_TRUE(m.SaveBytes(b));
  SaveFile(at("saved.b3d"), b);
  EXPECT_FALSE(testobj3Dold(at("saved.b3d").c_str()));
}

TEST_F(OldFiles, BadCornersAreRefused) {
  for (const char* n : {"badquad.raw", "badcorner.b", "v10bad.old"}) {
    BASIC3D m;
    Triangle(m, 0);
    EXPECT_FALSE(m.Load(at(n).c_str())) << n;
    EXPECT_FALSE(m.error.empty()) << n;
    EXPECT_EQ(m.Mesh(0).name, "tri") << n;
  }
}

TEST(ModelFrame, RootPlacementAndMissingParent) {
  BASIC3D m;
  Triangle(m, 1);
  BASIC3D_Mesh& child = m.Mesh(2);
  child.object = new CObject3D();
  child.parent = 40;
  child.chain.m[12] = 9;
  m.ComputeFrame(-1, 0);
  const float want[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 1, -2, -3, 1};
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(m.Mesh(1).world.m[i], want[i]) << i;
  ASSERT_NE(m.FindMesh(40), nullptr);
  EXPECT_EQ(m.FindMesh(2)->visited, 0u);
  EXPECT_FLOAT_EQ(m.FindMesh(2)->chain.m[12], 9);
}

TEST(ModelFrame, RotationKeysTurnTheMesh) {
  BASIC3D m;
  BASIC3D_Mesh& M = m.Mesh(1);
  M.object = new CObject3D();
  for (int f = 0; f < 2; f++) {
    BASIC3D_Key& k = M.Key(f);
    k.position = std::make_unique<CVector>(CVector{0, 0, 0});
    k.rotation = std::make_unique<CQuaternion>();
    k.rotation->Id();
  }
  // Frame 1: a half turn about z.
  M.Key(1).rotation->Init(0, 0, 0, 1);
  m.ComputeFrame(1, 0);
  EXPECT_NEAR(M.keyRotation.m[0], -1, 1e-6);
  EXPECT_NEAR(M.world.m[0], -1, 1e-6);
  m.ComputeFrame(0, 0.5f);  // frame < 1: the keys are not used
  EXPECT_NEAR(M.keyRotation.m[0], 1, 1e-6);
}

TEST(ModelKeys, SetKeysFillsBetweenAscendingKeys) {
  BASIC3D_Mesh M;
  M.Key(0).rotation = std::make_unique<CQuaternion>();
  M.Key(0).rotation->Init(1, 0, 0, 0);
  M.Key(4).rotation = std::make_unique<CQuaternion>();
  M.Key(4).rotation->Init(0, 0, 0, 1);
  M.Key(4).position = std::make_unique<CVector>(CVector{4, 0, 0});
  M.Key(0).position = std::make_unique<CVector>(CVector{0, 0, 0});
  M.SetKeys();
  ASSERT_EQ(M.keys.size(), 5u);
  const CQuaternion& h = *M.FindKey(2)->rotation;
  EXPECT_NEAR(h.s, std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(h.n.z, std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(M.FindKey(1)->rotation->Norme(), 1, 1e-6);
  ASSERT_NE(M.FindKey(3)->position, nullptr);
  EXPECT_FLOAT_EQ(M.FindKey(3)->position->x, 3);

  BASIC3D_Mesh D;
  D.Key(4).rotation = std::make_unique<CQuaternion>();
  D.Key(4).rotation->Id();
  D.Key(0).rotation = std::make_unique<CQuaternion>();
  D.Key(0).rotation->Id();
  D.SetKeys();
  EXPECT_EQ(D.keys.size(), 2u);
}

// Key frame numbers come from the file: far-apart keys fill nothing, a gap
// that fits under the record bound fills, and only the first 2,048 key
// frames of a kind take part.
TEST(ModelKeys, SetKeysIsBoundedByTheFramesItMayAdd) {
  auto rot = [](BASIC3D_Mesh& M, int frame) {
    M.Key(frame).rotation = std::make_unique<CQuaternion>();
    M.Key(frame).rotation->Id();
  };
  CDataContainer c;
  MeshChunk(c, 1, 0, 3, 1);
  c.storeData("ANIM", 4);
  c.storeInt(1);
  c.storeUInt(2);
  c.storeUInt(0);
  c.storeUInt(2);  // position-only keys, an identity rotation beside each
  for (int frame : {0, 2'000'000'000}) {
    c.storeInt(frame);
    c.storeVector((float)(frame > 0), 0, 0);
  }
  const std::vector<uint8_t> bytes = Wrap(c);
  SaveFile(Temp("model_far_keys.b3d"), bytes);
  BASIC3D back;
  ASSERT_TRUE(back.LoadBASIC3D(bytes.data(), bytes.size())) << back.error;
  ASSERT_NE(back.FindMesh(1), nullptr);
  ASSERT_EQ(back.FindMesh(1)->keys.size(), 2u);
  back.SetKeyframer();
  EXPECT_EQ(back.FindMesh(1)->keys.size(), 2u);
  back.ComputeFrame(1, 0.5f);

  BASIC3D_Mesh N;
  const int gap = (int)BASIC3D_Mesh::kMaxKeyRecords - 2;
  rot(N, 0);
  rot(N, gap + 1);
  N.SetKeys();
  EXPECT_EQ(N.keys.size(), BASIC3D_Mesh::kMaxKeyRecords);
  ASSERT_NE(N.FindKey(gap), nullptr);
  EXPECT_NE(N.FindKey(gap)->rotation, nullptr);

  BASIC3D_Mesh C;
  const int count = 3000;
  for (int i = 0; i < count; i++) rot(C, 2 * i);
  C.SetKeys();
  EXPECT_EQ(C.keys.size(), (size_t)count + BASIC3D_Mesh::kMaxKeyFrames - 1);
  EXPECT_NE(C.FindKey(2 * 2047 - 1), nullptr);
  EXPECT_EQ(C.FindKey(2 * 2047 + 1), nullptr);
}

TEST(ModelLookups, LastMaterialAndNamedMeshes) {
  BASIC3D m;
  BASIC3D_Material a, b;
  a.id = b.id = 7;
  b.reserved = 2;
  m.materials = {a, b};
  EXPECT_EQ(m.GetMaterial(7)->reserved, 2u);
  EXPECT_EQ(m.GetMaterial(8), nullptr);
  m.Mesh(3);  // a lookup record has no name
  EXPECT_EQ(m.GetMesh(""), nullptr);
}

}  // namespace
