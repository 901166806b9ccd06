#include "formats/filters.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/image_internal.h"

namespace {

// Weighted sum of the cells of a (2r+1) x (2r+1) kernel that lie inside the
// image, divided by the sum of their weights.
void smooth(unsigned char* img, int w, int h, const int* kernel, int r) {
  if (!img || !qor_img::size_ok(w, h)) return;
  const int side = 2 * r + 1;
  std::vector<unsigned char> out(size_t(w) * h);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      int sum = 0, weight = 0;
      for (int ky = -r; ky <= r; ky++) {
        const int yy = y + ky;
        if (yy < 0 || yy >= h) continue;
        const unsigned char* row = img + size_t(yy) * w;
        for (int kx = -r; kx <= r; kx++) {
          const int xx = x + kx;
          if (xx < 0 || xx >= w) continue;
          const int k = kernel[(ky + r) * side + kx + r];
          sum += k * row[xx];
          weight += k;
        }
      }
      out[size_t(y) * w + x] = uint8_t(sum / weight);
    }
  }
  memcpy(img, out.data(), out.size());
}

struct Colour {
  int r, g, b;
};

int distance(const Colour& a, const Colour& b) { return abs(a.r - b.r) + abs(a.g - b.g) + abs(a.b - b.b); }

int coarse_distance(const Colour& a, const Colour& b) {
  return abs(a.r / 3 - b.r / 3) + abs(a.g / 3 - b.g / 3) + abs(a.b / 3 - b.b / 3);
}

size_t nearest(const std::vector<Colour>& list, const Colour& c) {
  size_t best = 0;
  for (size_t i = 1; i < list.size(); i++)
    if (distance(list[i], c) < distance(list[best], c)) best = i;
  return best;
}

std::vector<Colour> build_palette(const unsigned char* px, size_t n) {
  std::vector<Colour> list;
  for (size_t i = 0; i < n; i++, px += 4) {
    if (px[3] == 0) continue;
    const Colour c{px[0], px[1], px[2]};
    bool near = false;
    for (const Colour& l : list)
      if (coarse_distance(l, c) < 8) {
        near = true;
        break;
      }
    if (!near) list.push_back(c);
  }
  return list;
}

// Merges the closest pair until at most n colours are left.
void reduce(std::vector<Colour>& list, size_t n) {
  while (list.size() > n && list.size() > 1) {
    size_t bi = 0, bj = 1;
    int best = distance(list[0], list[1]);
    for (size_t i = 0; i < list.size(); i++)
      for (size_t j = i + 1; j < list.size(); j++) {
        const int d = distance(list[i], list[j]);
        if (d < best) best = d, bi = i, bj = j;
      }
    const Colour avg{(list[bi].r + list[bj].r) / 2, (list[bi].g + list[bj].g) / 2, (list[bi].b + list[bj].b) / 2};
    const bool keepFirst = distance(list[bi], avg) <= distance(list[bj], avg);
    list[keepFirst ? bi : bj] = avg;
    list.erase(list.begin() + long(keepFirst ? bj : bi));
  }
}

}  // namespace

void BumpMapSmooth(unsigned char* grey, int w, int h) {
  static const int k[9] = {1, 2, 1, 2, 8, 2, 1, 2, 1};
  smooth(grey, w, h, k, 1);
}

void BumpMapBigSmooth(unsigned char* grey, int w, int h) {
  static const int k[49] = {
      1, 1, 2, 2, 2, 1, 1,  //
      1, 2, 3, 4, 3, 2, 1,  //
      2, 3, 5, 8, 5, 3, 2,  //
      2, 4, 8, 9, 8, 4, 2,  //
      2, 3, 5, 8, 5, 3, 2,  //
      1, 2, 3, 4, 3, 2, 1,  //
      1, 1, 2, 2, 2, 1, 1,
  };
  smooth(grey, w, h, k, 3);
}

unsigned char* MinimalColors(const unsigned char* rgba, int w, int h, int maxColors) {
  if (!rgba || !qor_img::size_ok(w, h)) return nullptr;
  const size_t n = size_t(w) * h;
  unsigned char* out = static_cast<unsigned char*>(malloc(n * 4));
  if (!out) return nullptr;
  std::vector<Colour> list = build_palette(rgba, n);
  reduce(list, size_t(maxColors < 1 ? 1 : maxColors));
  // With no colour listed (every pixel transparent) the pixels keep theirs.
  for (size_t i = 0; i < n; i++) {
    const unsigned char* s = rgba + 4 * i;
    unsigned char* d = out + 4 * i;
    if (list.empty()) {
      memcpy(d, s, 4);
      continue;
    }
    const Colour& c = list[nearest(list, Colour{s[0], s[1], s[2]})];
    d[0] = uint8_t(c.r);
    d[1] = uint8_t(c.g);
    d[2] = uint8_t(c.b);
    d[3] = s[3];
  }
  return out;
}
