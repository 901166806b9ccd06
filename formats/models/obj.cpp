// The OBJ converter and its text helpers.
#include "formats/models/obj.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/textbuf.h"

namespace {

// The tokens of an OBJ text, split at white space; a token beginning with
// '#' skips the rest of its line, and SkipLine skips what is left of the
// current one.
class Tokens {
 public:
  explicit Tokens(std::string text) : t_(std::move(text)) {}
  bool Next(std::string& tok) {
    for (;;) {
      while (at_ < t_.size() && isspace((unsigned char)t_[at_])) at_++;
      if (at_ >= t_.size()) return false;
      if (t_[at_] == '#') {
        SkipLine();
        continue;
      }
      const size_t start = at_;
      while (at_ < t_.size() && !isspace((unsigned char)t_[at_])) at_++;
      tok.assign(t_, start, at_ - start);
      return true;
    }
  }
  // The next token without taking it.
  bool Peek(std::string& tok) {
    const size_t keep = at_;
    const bool ok = Next(tok);
    at_ = keep;
    return ok;
  }
  void SkipLine() {
    while (at_ < t_.size() && t_[at_] != '\n') at_++;
  }

 private:
  std::string t_;
  size_t at_ = 0;
};

bool ReadFile(const char* path, std::string& out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return true;
}

bool IsCorner(const std::string& tok) {
  return !tok.empty() && (tok[0] == '-' || isdigit((unsigned char)tok[0]));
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

// An OBJ number (1-based, or negative counting back from the count read so
// far) as a 0-based index; -1 when it names nothing in the list.
int Resolve(int n, int count) {
  const long long i = n > 0 ? (long long)n - 1 : n < 0 ? (long long)count + n : -1;
  return i >= 0 && i < count ? (int)i : -1;
}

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

// The statements of an OBJ text, read the same way by every pass: each
// position, texture pair, face (its corner tokens) and material change in
// file order.
struct Statements {
  virtual ~Statements() = default;
  virtual void Position(float, float, float) {}
  virtual void Texture(float, float) {}
  virtual void Face(const std::vector<std::string>&) {}
  virtual void Material(const std::string&, const std::string&) {}

  void Read(const std::string& text) {
    Tokens t(text);
    std::string tok, a, b, c;
    while (t.Next(tok)) {
      if (tok == "v") {
        if (t.Next(a) && t.Next(b) && t.Next(c)) Position(Float(a), Float(b), Float(c));
      } else if (tok.compare(0, 2, "vt") == 0) {
        if (t.Next(a) && t.Next(b)) Texture(Float(a), Float(b));
      } else if (tok == "f") {
        std::vector<std::string> corners;
        while (t.Peek(a) && IsCorner(a)) {
          t.Next(a);
          corners.push_back(a);
        }
        Face(corners);
      } else if (tok.compare(0, 6, "usemtl") == 0) {
        a.clear();
        t.Next(a);
        Material(tok, a);
      } else if (tok == "g" || tok == "o") {
        t.SkipLine();
      }
    }
  }
};

struct Lists : Statements {
  std::vector<Vec3> pos;
  std::vector<Vec2> tex;
  void Position(float x, float y, float z) override { pos.push_back({x, y, z}); }
  void Texture(float u, float v) override { tex.push_back({u, v}); }
};

// The faces as triangles of their material groups, written group by group.
struct Groups : Statements {
  Writer& w;
  int group = 0, seenPos = 0, seenTex = 0;
  explicit Groups(Writer& writer) : w(writer) {}
  void Position(float, float, float) override { seenPos++; }
  void Texture(float, float) override { seenTex++; }
  void Face(const std::vector<std::string>& tokens) override {
    std::vector<Corner> face;
    for (const std::string& tok : tokens) {
      int p, q;
      if (OBJ_GetFace(tok.c_str(), &p, &q)) face.push_back({Resolve(p, seenPos), q == 0 ? -1 : Resolve(q, seenTex)});
    }
    // A face of n corners is the fan (1, k, k + 1); a triangle naming no
    // position is dropped.
    for (size_t k = 1; k + 1 < face.size(); k++) {
      if (face[0].p < 0 || face[k].p < 0 || face[k + 1].p < 0) continue;
      w.tris.insert(w.tris.end(), {face[0], face[k], face[k + 1]});
    }
  }
  void Material(const std::string& tok, const std::string& name) override {
    w.Close();
    fprintf(w.f, "o obj%d\n%s %s\n", ++group, tok.c_str(), name.c_str());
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
  struct Blocks : Statements {
    int count = 0;
    bool inBlock = false, facesSeen = false, lone = false;
    void Position(float, float, float) override {
      if (inBlock && facesSeen) {
        lone |= count == 1;
        count = 0;
        facesSeen = false;
      }
      inBlock = true;
      if (!facesSeen) count++;
    }
    void Face(const std::vector<std::string>&) override { facesSeen = true; }
  } blocks;
  blocks.Read(text);
  return !blocks.lone && !(blocks.inBlock && blocks.count == 1);
}
