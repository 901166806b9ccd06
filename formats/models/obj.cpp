// The OBJ converter and its text helpers.
#include "formats/models/obj.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/textbuf.h"

namespace {

bool ReadFile(const char* path, std::string& out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return true;
}

float Float(const std::string& tok) { return strtof(tok.c_str(), nullptr); }

struct Vec3 {
  float x, y, z;
};
struct Vec2 {
  float u, v;
};
struct Corner {
  int p, t;  // resolved 0-based indices; t -1 for no texture pair
};


// Floats written with enough digits to read back the same value.
void WriteFloats(FILE* f, const char* tag, const float* v, int n) {
  fputs(tag, f);
  for (int i = 0; i < n; i++) fprintf(f, " %.9g", v[i]);
  fputc('\n', f);
}

struct Writer {
  FILE* f;
  const std::vector<Vec3>& pos;
  const std::vector<Vec2>& tex;
  std::vector<Corner> tris;  // three corners per triangle of the open group
  long long written = 0;     // triangles written so far in the whole file

  void Close() {
    const size_t T = tris.size() / 3;
    if (T == 0) return;
    for (const Corner& c : tris) WriteFloats(f, "v", &pos[c.p].x, 3);
    for (const Corner& c : tris) {
      const Vec2 t = c.t >= 0 ? tex[c.t] : Vec2{0, 0};
      WriteFloats(f, "vt", &t.u, 2);
    }
    for (size_t k = 0; k < T; k++, written++)
      fprintf(f, "f %lld/%lld %lld/%lld %lld/%lld\n", 3 * written + 1, 3 * written + 1, 3 * written + 2,
              3 * written + 2, 3 * written + 3, 3 * written + 3);
    tris.clear();
  }
};

}  // namespace

bool ObjStatements::Read(const char* text, size_t size) {
  line = 0;
  const char* end = text + size;
  std::vector<std::string> words;
  for (const char* p = text; p < end;) {
    const char* eol = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
    if (!eol) eol = end;
    line++;
    words.clear();
    for (const char* q = p; q < eol && *q != '#';) {
      while (q < eol && isspace((unsigned char)*q)) q++;
      const char* start = q;
      while (q < eol && !isspace((unsigned char)*q) && *q != '#') q++;
      if (q > start) words.emplace_back(start, q);
    }
    p = eol < end ? eol + 1 : end;
    if (words.empty()) continue;
    const std::string& key = words[0];
    const std::vector<std::string> args(words.begin() + 1, words.end());
    bool go = true;
    if (key == "v") go = Position(args);
    else if (key == "vt") go = Texture(args);
    else if (key == "f") go = Face(args);
    else if (key.compare(0, 6, "usemtl") == 0) go = Material(key, args.empty() ? std::string() : args[0]);
    else if (key == "o" || key == "g") go = Group(args.empty() ? std::string() : args[0]);
    if (!go) return false;
  }
  return true;
}

bool ObjNumber(const std::string& word, float* out) {
  char* stop = nullptr;
  errno = 0;
  const double v = strtod(word.c_str(), &stop);
  if (word.empty() || *stop || errno == ERANGE || !std::isfinite(v)) return false;
  *out = float(v);
  return true;
}

int ObjResolve(long n, size_t count) {
  const long long i = n > 0 ? (long long)n - 1 : n < 0 ? (long long)count + n : -1;
  return i >= 0 && (unsigned long long)i < count ? (int)i : -1;
}

int nbslash(const char* s) {
  int n = 0;
  for (; *s; s++) n += *s == '/';
  return n;
}

int nbslashdouble(const char* s) {
  int n = 0;
  for (; *s; s++) n += s[0] == '/' && s[1] == '/';
  return n;
}

bool doubleslash(const char* s) { return strstr(s, "//") != nullptr; }

void namecheck(char* s) {
  int out = 0;
  for (int i = 0; i < 64 && s[i]; i++) {
    const char c = s[i];
    if (isalnum((unsigned char)c) || c == '-' || c == '_') s[out++] = c;
  }
  // What lay past the first 64 characters is dropped with the rest.
  s[out] = 0;
}

bool OBJ_GetFace(const char* token, int* vertex, int* texture) {
  *vertex = 0;
  *texture = 0;
  const int slashes = nbslash(token);
  char* end;
  const long p = strtol(token, &end, 10);
  if (end == token) return false;
  *vertex = (int)p;
  if (slashes == 0) return true;
  // p//n and p//n//m carry a normal number and no texture number.
  if (doubleslash(token)) return slashes == 2 || slashes == 4;
  if (slashes > 2) return true;
  const long t = strtol(end + 1, nullptr, 10);
  *texture = (int)t;
  return true;
}

namespace {

// The converter reads leniently: a statement short of numbers is skipped.
struct Lists : ObjStatements {
  std::vector<Vec3> pos;
  std::vector<Vec2> tex;
  bool Position(const std::vector<std::string>& a) override {
    if (a.size() >= 3) pos.push_back({Float(a[0]), Float(a[1]), Float(a[2])});
    return true;
  }
  bool Texture(const std::vector<std::string>& a) override {
    if (a.size() >= 2) tex.push_back({Float(a[0]), Float(a[1])});
    return true;
  }
};

// The faces as triangles of their material groups, written group by group.
struct Groups : ObjStatements {
  Writer& w;
  int group = 0;
  size_t seenPos = 0, seenTex = 0;
  explicit Groups(Writer& writer) : w(writer) {}
  bool Position(const std::vector<std::string>& a) override {
    seenPos += a.size() >= 3;
    return true;
  }
  bool Texture(const std::vector<std::string>& a) override {
    seenTex += a.size() >= 2;
    return true;
  }
  bool Face(const std::vector<std::string>& tokens) override {
    std::vector<Corner> face;
    for (const std::string& tok : tokens) {
      int p, q;
      if (OBJ_GetFace(tok.c_str(), &p, &q))
        face.push_back({ObjResolve(p, seenPos), q == 0 ? -1 : ObjResolve(q, seenTex)});
    }
    // A face of n corners is the fan (1, k, k + 1); a triangle naming no
    // position is dropped.
    for (size_t k = 1; k + 1 < face.size(); k++) {
      if (face[0].p < 0 || face[k].p < 0 || face[k + 1].p < 0) continue;
      w.tris.insert(w.tris.end(), {face[0], face[k], face[k + 1]});
    }
    return true;
  }
  bool Material(const std::string& tok, const std::string& name) override {
    w.Close();
    fprintf(w.f, "o obj%d\n%s %s\n", ++group, tok.c_str(), name.c_str());
    return true;
  }
};

}  // namespace

std::string OBJ_Convert(const char* path) {
  std::string text;
  if (!ReadFile(path, text)) return std::string();
  const std::string name = std::string(path) + ".txt";
  // The positions and texture pairs first, then the faces in file order.
  Lists lists;
  lists.Read(text);
  FILE* out = fopen(name.c_str(), "w");
  if (!out) return std::string();
  Writer w{out, lists.pos, lists.tex, {}};
  Groups groups(w);
  groups.Read(text);
  w.Close();
  return fclose(out) == 0 ? name : std::string();
}

bool OBJ_Conform(const char* path) {
  std::string text;
  if (!ReadFile(path, text)) return true;
  // A block: its "v" statements up to its first face, then anything but a
  // "v"; a lone position in a block makes the file unfit.
  struct Blocks : ObjStatements {
    int count = 0;
    bool inBlock = false, facesSeen = false, lone = false;
    bool Position(const std::vector<std::string>& a) override {
      if (a.size() < 3) return true;
      if (inBlock && facesSeen) {
        lone |= count == 1;
        count = 0;
        facesSeen = false;
      }
      inBlock = true;
      if (!facesSeen) count++;
      return true;
    }
    bool Face(const std::vector<std::string>&) override {
      facesSeen = true;
      return true;
    }
  } blocks;
  blocks.Read(text);
  return !blocks.lone && !(blocks.inBlock && blocks.count == 1);
}
