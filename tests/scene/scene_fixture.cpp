#include "scene_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "formats/png.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "tests/support/peer_server.h"

namespace scenetest {

std::string Dump::str(const std::string& key) const {
  auto it = fields.find(key);
  return it == fields.end() ? std::string("<missing ") + key + ">" : it->second;
}

std::vector<double> Dump::nums(const std::string& key) const {
  std::vector<double> out;
  auto it = fields.find(key);
  if (it == fields.end()) return out;
  std::istringstream in(it->second);
  std::string w;
  while (in >> w) {
    if (w == "True") out.push_back(1);
    else if (w == "False") out.push_back(0);
    else out.push_back(strtod(w.c_str(), nullptr));
  }
  return out;
}

double Dump::num(const std::string& key) const {
  std::vector<double> v = nums(key);
  return v.size() == 1 ? v[0] : -1e300;
}

namespace {

Dump parse_lines(const std::string& path) {
  Dump d;
  FILE* in = fopen(path.c_str(), "r");
  if (!in) {
    d.error = "no decoder output";
    return d;
  }
  char* line = nullptr;
  size_t cap = 0;
  ssize_t n;
  while ((n = getline(&line, &cap, in)) > 0) {
    std::string l(line, (size_t)n);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    size_t eq = l.find('=');
    if (eq == std::string::npos) continue;
    std::string value;
    for (size_t i = eq + 1; i < l.size(); i++) {
      if (l[i] == '\\' && i + 1 < l.size()) {
        i++;
        value += l[i] == 'n' ? '\n' : l[i];
      } else {
        value += l[i];
      }
    }
    d.fields[l.substr(0, eq)] = value;
  }
  free(line);
  fclose(in);
  remove(path.c_str());
  d.status = d.fields.count("error") ? 1 : 0;
  if (d.status) d.error = d.fields["error"];
  return d;
}

}  // namespace

std::vector<Dump> DumpPackages(const std::vector<std::string>& paths, const std::string& extractDir) {
  // The process's one decoder session: a suite decodes a package or a few
  // per case, which cost an interpreter start each.
  std::string args = "--to-files";
  for (const std::string& p : paths) args += " '" + p + "'";
  if (!extractDir.empty()) args += " --extract '" + extractDir + "'";
  qor_peer::Run(QOR_SOURCE_DIR "/tools/qor_dump.py", args);  // each package's own file tells how it went
  std::vector<Dump> out;
  for (const std::string& p : paths) out.push_back(parse_lines(p + ".flat"));
  return out;
}

Dump DumpPackage(const std::string& path, const std::string& extractDir) {
  return DumpPackages({path}, extractDir)[0];
}

std::string TempPath(const std::string& name) {
  std::string path = QOR_BINARY_DIR;
  path += "/scene_";
  path += name;
  return path;
}

std::vector<char> SavedBytes(QOR& s, bool lighting, int jpeg, bool pack, int flags, const std::string& name) {
  const std::string path = TempPath(name);
  EXPECT_EQ(s.Save(path.c_str(), lighting, jpeg, pack, flags), QOR_SAVE_OK);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  remove(path.c_str());
  return bytes;
}

uint32_t Crc(const void* data, size_t n) { return (uint32_t)crc32(0, (const Bytef*)data, (uInt)n); }

namespace {

CObject3D* mesh(const char* name, int nv, int nf) {
  CObject3D* o = new CObject3D();
  memset(o->Name, 0, sizeof o->Name);
  strncpy(o->Name, name, sizeof o->Name - 1);
  o->Init(nv, nf);
  for (int v = 0; v < nv; v++) {
    CVertex& x = o->Vertices[v];
    memset((void*)&x, 0, sizeof x);
    x.Stok = {(float)v * 1.5f - 2.0f, (float)(v % 3) * 0.75f, (float)(v / 2) * -1.25f};
    x.Map = {(float)v / 8.0f, 1.0f - (float)v / 16.0f};
    x.Map2 = {(float)v / 32.0f, 0.5f};
    x.Norm = {0, 1, 0};
    x.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
  }
  for (int f = 0; f < nf; f++) {
    CFace& x = o->Faces[f];
    memset((void*)&x, 0, sizeof x);
    x.n0 = f % nv;
    x.n1 = (f + 1) % nv;
    x.n2 = (f + 2) % nv;
    x.nT = (short)(f % 2 ? 3 : 0);
    x.nT2 = 5;
    x.flag = 1;
    x.flag2 = 2;
    x.tag = 3;
    x.nL = 10 + f;
    x.nLV = 20 + f;
  }
  return o;
}

void add_keys(CObject3D* o, int k) {
  o->AllocKeys(k);
  for (int key = 0; key < k; key++)
    for (int v = 0; v < o->nVertices; v++) {
      o->Keys[key][v].Stok = {(float)v + key, (float)key * 2.0f, 0.5f * v};
      o->Keys[key][v].Norm = {0, 0, 1};
    }
}

char* dup_text(const char* t) {
  size_t n = strlen(t) + 1;
  char* s = (char*)malloc(n);
  memcpy(s, t, n);
  return s;
}

}  // namespace

TestScene::TestScene() : scene(std::make_unique<QOR>()) {
  QOR& q = *scene;
  // World: a mesh, a point cloud and a flat mesh with morph keys.
  CObject3D* ground = mesh("ground", 8, 4);
  ground->Attribut2 = 2 * 1024 + 1;
  ground->Group = 3;
  ground->Coo = {1, 2, 3};
  ground->Rot = {0, 90, 0};
  ground->Attribut = 7;
  ground->Planes[0] = {0, 1, 0, -2};
  ground->nPlanes = 1;
  ground->Attribut4 = 5;
  CObject3D* cloud = mesh("cloud", 3, 0);
  for (int v = 0; v < 3; v++) {
    cloud->Vertices[v].Norm = {0, 0, (float)v};
    cloud->Vertices[v].Diffuse = {0.1f * v, 0.2f, 0.3f, 1.0f};
  }
  CObject3D* flat = mesh("flat", 4, 2);
  for (int v = 0; v < 4; v++) flat->Vertices[v].Stok.y = 4.0f;
  add_keys(flat, 2);
  q.WorldObjects[0] = ground;
  q.WorldObjects[1] = cloud;
  q.WorldObjects[2] = flat;
  q.nbWorldObjects = 3;
  q.WorldLightPairs[0][1] = {4, 0.5f};
  q.WorldDynamic[1] = 1;

  // Added: a textured door with a text, a light and a second mesh, and a
  // flag with morph keys.
  CObject3D* door = mesh("door", 4, 2);
  door->Status = 88;
  door->Attribut2 = 2;
  door->AnimString = dup_text("SPEED 2\nMODE walk");
  door->ObjSecond = mesh("door lod", 3, 1);
  CObject3D* flag = mesh("flag", 3, 1);
  flag->Status = 99;
  add_keys(flag, 3);
  q.AddedObjects[0] = door;
  q.AddedObjects[1] = flag;
  q.nbAddedObjects = 2;
  q.AddedHasTexture2[0] = 1;
  q.AddedObjectKinds[0] = 1;
  q.AddedObjectKinds[1] = 2;
  q.AddedPointLights[0][1] = new QORPointLight{{{1, 2, 3}, {0.5f, 0.5f, 0.5f}, {10, 0, 0}}};
  q.AddedTagBytes[1] = 4;

  AddTexture(0, 8, 8);
  AddTexture(3, 40, 40);
  AddBump(3, 40, 40);

  q.nbLights = 2;
  q.Lights[0].Position = {5, 6, 7};
  q.Lights[0].Color[0] = 1;
  q.Lights[0].Range = 100;
  q.Lights[1].CastsShadow = 0;
  q.LightValue[1] = 12;

  q.nbLightmaps = 2;
  q.Lightmaps[0].factor = 4;
  q.Lightmaps[0].pixels = (uint8_t*)malloc(16 * 16 * 4);
  for (int i = 0; i < 16 * 16 * 4; i++) q.Lightmaps[0].pixels[i] = (uint8_t)(i * 7);
  q.Lightmaps[1].factor = 2;

  qor::str_copy(q.Comment, "A test scene");
  q.SetThumb(q.Textures[0].png, (int)q.Textures[0].pngSize);
  q.TextBuffers[0] = dup_text("void OPEN() {}\nvoid LOOP() {}");
  q.TextBuffers[2] = dup_text("second");
  q.ScriptOptions[3] = 9;

  q.nbLinks = 1;
  q.Links[0].owner = 0;
  q.Links[0].linked[0] = 1;
  q.Links[0].linked[1] = 2;
  q.Links[0].count = 2;
  q.Links[0].value = 0x12345;
  q.Links[0].offsets[1] = {0, 1, 0};

  q.Animation = new QORAnimation();
  q.Animation->hasKeys = 1;
  q.Animation->nKeys = 1;
  q.Animation->camera[0] = 9;
  q.Animation->cameraKeys = new QORAnimation::CameraKey[2]();
  q.Animation->cameraKeys[1].f = 2.5f;

  const char a[] = "first file";
  const char b[] = "second";
  q.AddInsideFile("data/a.txt", (const uint8_t*)a, sizeof a - 1);
  q.AddInsideFile("other\\a.txt", (const uint8_t*)b, sizeof b - 1);
  q.PointCloudSize = 3;
  q.FocusObject = 1;
  q.CameraZoom = 2.0f;
  q.SceneID = 4;
}

TestScene::~TestScene() {
  QOR& q = *scene;
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    for (CObject3D** o : {&q.WorldObjects[i], &q.AddedObjects[i], &q.WorldPrecalcObjects[i]}) {
      if (!*o) continue;
      (*o)->Free();
      delete *o;
      *o = nullptr;
    }
    for (QORPointLight*& l : q.AddedPointLights[i]) {
      delete l;
      l = nullptr;
    }
  }
  for (InfoTexture* t : {q.Textures, q.BumpTextures})
    for (int i = 0; i < QOR_TEXTURE_SLOTS; i++) {
      free(t[i].pixels);
      free(t[i].png);
      free(t[i].jp2);
    }
  for (QORLightmap& l : q.Lightmaps) free(l.pixels);
  if (q.Animation) delete[] q.Animation->cameraKeys;
  delete q.Animation;
}

void TestScene::AddTexture(int n, int w, int h, bool png) {
  InfoTexture& t = scene->Textures[n];
  t.used = 1;
  t.width = w;
  t.height = h;
  t.hasAlpha = 1;
  t.opacity = 80;
  t.powerType = 3;
  t.powerFactors = 0x123;
  t.animation = 7;
  t.pixels = (uint8_t*)malloc((size_t)w * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* p = t.pixels + ((size_t)y * w + x) * 4;
      p[0] = (uint8_t)(x * 255 / (w - 1));
      p[1] = (uint8_t)(y * 255 / (h - 1));
      p[2] = (uint8_t)(64 + n);
      p[3] = 255;
    }
  if (!png) return;
  IMAGE_DATAS img;
  img.data = t.pixels;
  img.width = w;
  img.height = h;
  img.alpha = 1;
  size_t cap = PNG_EncodeBound(w, h, 4);
  std::vector<uint8_t> out(cap);
  int size = 0;
  if (COMPRESS_PNG_ALPHA(&img, 0, out.data(), cap, &size) == 0 && size > 0) {
    t.png = (uint8_t*)malloc((size_t)size);
    memcpy(t.png, out.data(), (size_t)size);
    t.pngSize = (uint32_t)size;
  }
}

void TestScene::AddBump(int n, int w, int h) {
  InfoTexture& b = scene->BumpTextures[n];
  b.used = 1;
  b.width = w;
  b.height = h;
  b.pixels = (uint8_t*)malloc((size_t)w * h);
  for (int i = 0; i < w * h; i++) b.pixels[i] = (uint8_t)((i % w) * 3 + (i / w));
}

// Runs a python program on the text and returns what it prints, through
// the process's one session of such programs: a suite runs a few.
std::string RunPython(const std::string& program, const std::string& input) {
  const std::string in = TempPath("py_" + std::to_string(getpid())) + ".in";
  FILE* f = fopen(in.c_str(), "w");
  if (!f) return "";
  fputs(input.c_str(), f);
  fclose(f);
  qor_peer::Result r = qor_peer::RunCode(program, "", in);
  remove(in.c_str());
  return r.status == 0 ? r.out : std::string();
}


}  // namespace scenetest
