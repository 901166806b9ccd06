// make_fuzz_seeds: writes the seed files of the harnesses whose inputs the
// engine's own writers make: key-frame side files (binary and text, whole
// and single-object), raw texture cache files and added-object records of
// the decompression jobs. Run from the repository's root after a change to
// one of those writers (and object buffers as the pack built-ins make them):
//
//   build/tools/make_fuzz_seeds fuzz/seeds
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/anim_store.h"
#include "scene/classQOR.h"
#include "scene/texture_prep.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool folder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

bool write(const std::string& path, const Bytes& b) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

// Puts the text harness's selector byte (bit 0: single-object) in front of
// a written file.
bool with_selector(const std::string& path, uint8_t selector) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  Bytes b{selector};
  for (int c; (c = fgetc(f)) != EOF;) b.push_back((uint8_t)c);
  fclose(f);
  return write(path, b);
}

// A scene whose key-frame store holds `keys` keys over `world` world and
// `added` added objects, every value distinct.
std::unique_ptr<QOR> animated(int keys, int world, int added) {
  auto s = std::make_unique<QOR>();
  s->nbWorldObjects = world;
  s->nbAddedObjects = added;
  s->KeyFrames = new anim_class();
  anim_class& a = *s->KeyFrames;
  a.NBFRAMES = keys - 1;
  a.SPEED = 12;
  a.KEY = 1;
  if (!a.AllocTracks()) return nullptr;
  a.STARTCAMERA = {1.5f, -2, 3};
  for (int k = 0; k < keys; k++) {
    a.CAMERA[k] = {float(k), 1, 2};
    a.TARGET[k] = {0, float(k), 0};
    a.ZOOM[k] = 1.0f + 0.25f * k;
    for (int i = 0; i < world && a.worldPosition[i]; i++) a.worldPosition[i][k] = {float(i), float(k), 0.5f};
    for (int i = 0; i < added && a.addedPosition[i]; i++) a.addedRotation[i][k] = {0, 0.1f * k, float(i)};
  }
  a.TAG[2] = 14;
  return s;
}

bool anim_seeds(const std::string& root) {
  const std::string bin = root + "/anim_binary", text = root + "/anim_text";
  if (!folder(bin) || !folder(text)) return false;
  struct Form {
    int keys, world, added;
  };
  bool ok = true;
  for (const Form& f : {Form{1, 0, 0}, Form{3, 0, 0}, Form{2, 2, 3}}) {
    auto s = animated(f.keys, f.world, f.added);
    if (!s) return false;
    const std::string name = std::to_string(f.keys) + "keys_" + std::to_string(f.world) + "w" + std::to_string(f.added) + "a";
    ok &= s->SaveAnimANM((bin + "/" + name + ".anm").c_str()) == 0;
    ok &= s->SaveAnim((text + "/" + name + ".txt").c_str()) == 0 && with_selector(text + "/" + name + ".txt", 0);
    s->SelectedObject = 0;
    if (f.added > 0)
      ok &= s->SaveAnimSingle((text + "/" + name + "_single.txt").c_str()) == 0 &&
            with_selector(text + "/" + name + "_single.txt", 1);
    delete s->KeyFrames;
    s->KeyFrames = nullptr;
  }
  return ok;
}

bool raw_cache_seeds(const std::string& root) {
  const std::string dir = root + "/raw_cache";
  if (!folder(dir)) return false;
  bool ok = true;
  for (int alpha : {0, 1}) {
    const int w = 4, h = 3;
    Bytes pixels((size_t)w * h * 4);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint8_t)(i * 37 + alpha);
    const std::string path = dir + "/rgb" + (alpha ? "a" : "") + ".dat";
    ok &= RawCacheSave(path.c_str(), 1234 + alpha, pixels.data(), w, h, alpha, 1, 0x1122334455667788ull + alpha) == 0;
  }
  return ok;
}

void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}
void putf(Bytes& b, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  put32(b, v);
}

// A full-float added-object record (no texts, no kind words), as the
// package writer stores one in its own block: an n x n vertex grid and its
// faces, after the two selector bytes of the harness.
Bytes grid_record(int n, uint8_t select_a, uint8_t select_b) {
  Bytes b(2 + 128, 0);
  b[0] = select_a;
  b[1] = select_b;
  const int nv = n * n, nf = 2 * (n - 1) * (n - 1);
  put32(b, (uint32_t)nv);
  put32(b, (uint32_t)nf);
  for (int i = 0; i < 6; i++) putf(b, float(i % 3));
  put32(b, 0);
  put32(b, 0);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      putf(b, float(x));
      putf(b, std::sin(float(x * y)));
      putf(b, float(y));
      putf(b, x / float(n - 1));
      putf(b, y / float(n - 1));
    }
  for (int y = 0; y + 1 < n; y++)
    for (int x = 0; x + 1 < n; x++) {
      const uint32_t a = (uint32_t)(y * n + x);
      const uint32_t faces[2][3] = {{a, a + 1, a + (uint32_t)n + 1}, {a, a + (uint32_t)n + 1, a + (uint32_t)n}};
      for (const auto& f : faces) {
        for (uint32_t v : f) put32(b, v);
        put32(b, 1);
      }
    }
  return b;
}

bool lz_record_seeds(const std::string& root) {
  const std::string dir = root + "/lz_record";
  if (!folder(dir)) return false;
  return write(dir + "/grid3_full", grid_record(3, 0, 0)) && write(dir + "/grid5_full", grid_record(5, 0, 0)) &&
         write(dir + "/grid3_second_mesh", grid_record(3, 0, 8));
}

// A square of two faces whose corners carry position, normal and map.
std::unique_ptr<CObject3D> square(float h) {
  auto o = std::make_unique<CObject3D>();
  o->Init(4, 2);
  const float x[4] = {-h, h, h, -h}, y[4] = {-h, -h, h, h};
  for (int v = 0; v < 4; v++) {
    o->Vertices[v].Stok = {x[v], y[v], 0};
    o->Vertices[v].Norm = {0, 0, -1};
    o->Vertices[v].Map = {x[v] > 0 ? 1.0f : 0.0f, y[v] > 0 ? 1.0f : 0.0f};
  }
  o->Faces[0].Init(0, 1, 2);
  o->Faces[1].Init(0, 2, 3);
  o->SetFaces();
  return o;
}

void put_object(Bytes& b, CObject3D& o) {
  uint8_t* bytes = nullptr;
  int size = 0;
  o.storeBytes(&bytes, &size);
  b.insert(b.end(), bytes, bytes + size);
  free(bytes);
}

// Object buffers after the harness's selector byte (bit 0: added object):
// a world object, and an added object with its child, as packed for a text.
bool object_buffer_seeds(const std::string& root) {
  const std::string dir = root + "/object_buffer";
  if (!folder(dir)) return false;
  auto a = square(1), b = square(0.5f);
  Bytes world{0};
  put32(world, 0);
  put_object(world, *a);
  Bytes added{1};
  put32(added, 1);
  put_object(added, *a);
  put_object(added, *b);
  a->Free();
  b->Free();
  return write(dir + "/world_square", world) && write(dir + "/added_with_child", added);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: make_fuzz_seeds SEED-FOLDER\n", stderr);
    return 2;
  }
  const std::string root = argv[1];
  const bool ok = anim_seeds(root) && raw_cache_seeds(root) && lz_record_seeds(root) && object_buffer_seeds(root);
  if (!ok) fputs("make_fuzz_seeds: a seed could not be written\n", stderr);
  return ok ? 0 : 1;
}
