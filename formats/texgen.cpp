// The procedural texture script: its reader, its channel and gradient
// commands and the painting of the result.
#include "formats/texgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/png.h"
#include "foundation/textbuf.h"
#include "foundation/textparse.h"

namespace {

constexpr int kWords = 10;
constexpr int kWordSize = 64;  // 63 characters and the terminator
constexpr int kGradientSize = 256;
constexpr int kStreak = 40;  // pixels of one rain drop

struct Rgba {
  float r, g, b, a;
};

// One line split at every single space: ten words at most, each cut to 63
// characters; missing words are empty.
struct Line {
  char w[kWords][kWordSize] = {};
  explicit Line(const std::string& text) {
    int n = 0;
    size_t at = 0;
    while (n < kWords) {
      const size_t end = text.find(' ', at);
      const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      qor::str_copy(w[n++], word.c_str());  // a longer word is cut
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  bool is(int i, const char* s) const { return strcmp(w[i], s) == 0; }
  bool any(int from, const char* s) const {
    for (int i = from; i < kWords; i++)
      if (is(i, s)) return true;
    return false;
  }
};

int Number(const char* s) { return (int)strtol(s, nullptr, 10); }

// "(a,b)" or "(a,b,c)": false when the word holds fewer numbers.
bool Numbers(const char* word, int* out, int count) {
  const char* inner = str_return_parentheses(word);
  const char* p = inner;
  for (int i = 0; i < count; i++) {
    char* end;
    out[i] = (int)strtol(p, &end, 10);
    if (end == p) return false;
    p = end;
    if (i + 1 < count) {
      if (*p != ',') return false;
      p++;
    }
  }
  return true;
}

// The working state of one script run.
struct Run {
  CTextureGeneration* tg = nullptr;
  int w = 0, h = 0;
  uint8_t* channel[TEXGEN_CHANNELS] = {};
  std::vector<uint8_t> own[TEXGEN_CHANNELS];
  int maskChannel = 0;
  Rgba gradient[TEXGEN_GRADIENTS][kGradientSize] = {};
  int64_t spent = 0;     // operations done so far
  bool stopped = false;  // the budget ran out: no further line runs

  size_t pixelsCount() const { return (size_t)w * h; }
  int64_t Budget() const { return TEXGEN_WORK_FIXED + TEXGEN_WORK_PER_PIXEL * (int64_t)pixelsCount(); }

  // Books the work of the command about to run; false (and stopped) when it
  // would pass the budget of the current image, so that nothing runs.
  bool Spend(int64_t operations) {
    if (stopped || operations > Budget() - spent) return !(stopped = true);
    spent += operations;
    return true;
  }
  int64_t Passes(int n) const { return n * (int64_t)pixelsCount(); }

  // Channel and gradient numbers from the script, checked: -1 when out of
  // range or before FORMAT.
  int Channel(const char* word) const {
    const int n = Number(word);
    return (n >= 1 && n <= TEXGEN_CHANNELS && w > 0) ? n - 1 : -1;
  }
  int Gradient(const char* word) const {
    const int n = Number(word);
    return (n >= 1 && n <= TEXGEN_GRADIENTS) ? n - 1 : -1;
  }

  void Format(const Line& l, uint8_t* const given[TEXGEN_CHANNELS], int gw, int gh) {
    int s[2];
    if (!Numbers(l.w[1], s, 2) || s[0] < 1 || s[1] < 1 || s[0] > TEXGEN_MAX_SIDE || s[1] > TEXGEN_MAX_SIDE) return;
    const int was_w = w, was_h = h;
    w = s[0];
    h = s[1];
    // Four channels and the RGBA result, cleared.
    if (!Spend(Passes(2 * TEXGEN_CHANNELS))) {
      w = was_w;
      h = was_h;
      return;
    }
    for (int c = 0; c < TEXGEN_CHANNELS; c++) {
      // A given channel of another size than FORMAT's is not used.
      const bool fits = given[c] && (gw < 0 || (gw == w && gh == h));
      if (fits) {
        channel[c] = given[c];
      } else {
        own[c].assign(pixelsCount(), 0);
        channel[c] = own[c].data();
      }
    }
    free(tg->pixels);
    tg->pixels = (uint8_t*)calloc(pixelsCount(), 4);
    tg->width = w;
    tg->height = h;
  }

  void Image(const Line& l) {
    const int n = Channel(l.w[1]);
    if (n < 0) return;
    uint8_t* c = channel[n];
    if (l.is(2, "BOIS")) {
      if (!Spend(Passes(1))) return;
      for (int r = 0; r < h; r++)
        for (int col = 0; col < w; col++) {
          const double x = (double)col / w, y = (double)r / h;
          const double v = std::fabs(std::sin(2 * M_PI * (x + y)) * std::sin(8 * M_PI * x) * std::sin(2 * M_PI * y));
          c[col + (size_t)r * w] = (uint8_t)(int)(255 * v);
        }
    } else if (l.is(2, "SMOOTH")) {
      if (!Spend(Passes(2))) return;
      CTextureGeneration::smooth(c, w, h);
      CTextureGeneration::smooth(c, w, h);
    } else if (l.is(2, "IMAGE")) {
      const int m = Channel(l.w[3]);
      if (m < 0 || !Spend(Passes(1))) return;
      const uint8_t* o = channel[m];
      for (size_t i = 0; i < pixelsCount(); i++) {
        if (l.is(4, "MUL")) c[i] = (uint8_t)(o[i] * c[i] / 255);
        else if (l.is(4, "ADD")) c[i] = (uint8_t)std::min(255, c[i] + o[i]);
      }
    } else if (l.is(2, "RANDOM")) {
      const int k = Number(l.w[3]);
      if (k <= 0 || !Spend(Passes(1))) return;
      for (size_t i = 0; i < pixelsCount(); i++) c[i] = (uint8_t)(rand() % k);
    } else if (l.is(2, "RAIN") || l.is(2, "RAINX")) {
      const int k = Number(l.w[3]), drops = Number(l.w[4]);
      if (k <= 0 || !Spend(Passes(1) + kStreak * (int64_t)std::max(drops, 0))) return;
      const bool across = l.is(2, "RAINX");
      memset(c, 0, pixelsCount());
      for (int d = 0; d < drops; d++) {
        const int col = rand() % w, r = rand() % h, v = rand() % k;
        for (int i = 0; i < kStreak; i++) {
          const int x = across ? (col + i) % w : col, y = across ? r : (r + i) % h;
          c[x + (size_t)y * w] = (uint8_t)v;
        }
      }
    }
  }

  void Gradiant(const Line& l) {
    const int g = Gradient(l.w[1]);
    if (g < 0) return;
    Rgba* e = gradient[g];
    if (l.is(2, "DEGRADE")) {
      int a[3], b[3];
      if (!Numbers(l.w[3], a, 3) || !Numbers(l.w[4], b, 3) || !Spend(kGradientSize)) return;
      for (int i = 0; i < kGradientSize; i++) {
        const float t = i / 256.0f;
        e[i] = {a[0] / 255.0f * (1 - t) + b[0] / 255.0f * t, a[1] / 255.0f * (1 - t) + b[1] / 255.0f * t,
                a[2] / 255.0f * (1 - t) + b[2] / 255.0f * t, 1.0f};
      }
    } else if (l.is(2, "RANDOMIZE")) {
      if (!Spend(kGradientSize * kGradientSize)) return;
      for (int i = 0; i < kGradientSize; i++)
        for (int j = 0; j < kGradientSize; j++)
          if (rand() % 100 > 50) std::swap(e[i], e[j]);
    }
  }

  void Result(const Line& l) {
    if (w <= 0) return;
    const int v = Number(l.w[2]), n = Channel(l.w[4]), g = Gradient(l.w[6]);
    if (n < 0 || g < 0) return;
    const bool shadow = l.any(7, "SHADOW"), shadow2 = l.any(7, "SHADOW2");
    const int bevels = l.any(7, "BEVEL") ? 2 : l.any(7, "BEVEL2") ? 4 : 0;
    // The selection and light buffers, the shadow and its blur, the bevel
    // blurs and the painting.
    if (!Spend(Passes(3 + (shadow || shadow2 ? 2 : 0) + bevels))) return;
    const uint8_t* m = channel[maskChannel];
    const size_t count = pixelsCount();
    std::vector<uint8_t> S(count), L(count, 255);
    for (size_t i = 0; i < count; i++) S[i] = m[i] == v ? 255 : 0;
    if (shadow || shadow2) {
      const int back = shadow ? 10 : 5;
      for (int col = 0; col < w; col++)
        for (int r = 10; r < h; r++)
          if (m[col + (size_t)(r - back) * w] == v) L[col + (size_t)r * w] = 128;
      CTextureGeneration::smooth(L.data(), w, h);
    }
    for (int b = 0; b < bevels; b++) CTextureGeneration::smooth(S.data(), w, h);
    const uint8_t* idx = channel[n];
    for (size_t i = 0; i < count; i++) {
      const float s = S[i] / 255.0f, li = L[i] / 255.0f;
      const Rgba& C = gradient[g][idx[i]];
      uint8_t* p = tg->pixels + 4 * i;
      const float c[3] = {C.r, C.g, C.b};
      for (int k = 0; k < 3; k++) p[k] = (uint8_t)(int)((1 - s) * (int)(p[k] * li) + s * (int)(255 * c[k]));
      p[3] = 255;
    }
  }
};

// The line's text with every whitespace removed, for the skip and END tests.
std::string Cleaned(const std::string& line) {
  std::vector<char> t(line.begin(), line.end());
  t.push_back(0);
  str_clean(t.data());
  return t.data();
}

}  // namespace

CTextureGeneration::~CTextureGeneration() {
  free(pixels);
  free(mask.data);
}

void CTextureGeneration::smooth(uint8_t* buffer, int width, int height) {
  if (!buffer || width <= 0 || height <= 0) return;
  static const int k[3][3] = {{1, 2, 1}, {2, 3, 2}, {1, 2, 1}};
  std::vector<uint8_t> out((size_t)width * height);
  for (int r = 0; r < height; r++)
    for (int c = 0; c < width; c++) {
      int sum = 0;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          const int x = (c + dx + width) % width, y = (r + dy + height) % height;
          sum += k[dy + 1][dx + 1] * buffer[x + (size_t)y * width];
        }
      out[c + (size_t)r * width] = (uint8_t)(sum / 15);
    }
  memcpy(buffer, out.data(), out.size());
}

void CTextureGeneration::run(const char* script, uint8_t* const given[TEXGEN_CHANNELS], int gw, int gh) {
  error[0] = 0;
  if (!script) return;
  Run st;
  st.tg = this;
  const std::string text(script);
  size_t at = 0;
  for (int number = 1; at <= text.size(); number++) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() + 1 : end + 1;
    const std::string clean = Cleaned(line);
    if (clean.empty()) continue;
    const Line l(line);
    if (l.is(0, "FORMAT")) st.Format(l, given, gw, gh);
    else if (l.is(0, "MASK")) {
      const int n = st.Channel(l.w[1]);
      if (n >= 0) st.maskChannel = n;
    } else if (l.is(0, "IMAGE")) st.Image(l);
    else if (l.is(0, "GRADIANT")) st.Gradiant(l);
    else if (l.is(0, "RESULT")) st.Result(l);
    if (st.stopped) {
      qor::str_format(error, sizeof error,
                      "texture script stopped at line %d: its work passes the budget of %lld operations for a %dx%d image",
                      number, (long long)st.Budget(), st.w, st.h);
      break;
    }
    if (clean == "END") break;
  }
}

void CTextureGeneration::readScript(char* script, char* c1, char* c2, char* c3, char* c4) {
  uint8_t* const given[TEXGEN_CHANNELS] = {(uint8_t*)c1, (uint8_t*)c2, (uint8_t*)c3, (uint8_t*)c4};
  run(script, given, -1, -1);
}

char* CTextureGeneration::loadScript(const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) return nullptr;
  // The folder of the script: the mask is named relative to it.
  std::string folder(path);
  const size_t cut = folder.find_last_of("/\\");
  folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
  char first[kWordSize] = {}, name[TEXGEN_PATH_SIZE] = {};
  if (fscanf(f, "%63s %1023s", first, name) < 1) first[0] = 0;
  std::string script;
  if (strcmp(first, "END") != 0) {
    char buf[512];
    while (fgets(buf, sizeof buf, f)) {
      str_clean2(buf);
      const std::string piece = std::string(buf) + "\n";
      if (script.size() + piece.size() > TEXGEN_SCRIPT_SIZE - 1) break;  // the script's room is full
      script += piece;
      std::string c(buf);
      if (Cleaned(c) == "END") break;
    }
  }
  fclose(f);
  if (folder.empty()) qor::str_copy(maskName, name);
  else qor::str_format(maskName, sizeof maskName, "%s/%s", folder.c_str(), name);
  free(mask.data);
  mask = IMAGE_DATAS{};
  const bool read = READ_PNG(maskName, &mask, 0) == 0 && mask.data;
  // The mask as one grey byte per pixel, whatever its colour type.
  std::vector<uint8_t> grey;
  if (read) {
    grey.resize((size_t)mask.width * mask.height);
    for (size_t i = 0; i < grey.size(); i++) {
      const uint8_t* p = mask.data + (mask.grayscale ? i : 4 * i);
      grey[i] = mask.grayscale ? p[0] : (uint8_t)((p[0] + p[1] + p[2]) / 3);
    }
  }
  uint8_t* const given[TEXGEN_CHANNELS] = {read ? grey.data() : nullptr, nullptr, nullptr, nullptr};
  run(script.c_str(), given, read ? mask.width : 0, read ? mask.height : 0);
  char* out = (char*)malloc(script.size() + 1);
  memcpy(out, script.c_str(), script.size() + 1);
  return out;
}
