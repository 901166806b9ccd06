// The element stores run on the values of their rules: truncation, byte
// wrap-around, int wrap-around, float rounding and the structure stride.
#include <climits>
#include <cmath>

#include "tests/script/native/run_fixture.h"

namespace {

using IntValueStore = int (*)(Fonction*, uint8_t*, unsigned char**, int*, int*);
using FloatValueStore = int (*)(Fonction*, uint8_t*, unsigned char**, int*, float*);
using IntValueEax = int (*)(Fonction*, uint8_t*, unsigned char**, int*);
using FloatValueEax = int (*)(Fonction*, uint8_t*, unsigned char**, float*);

struct ByteCase {
  const char* what;
  IntValueStore ii;
  FloatValueStore iff;
  IntValueEax ei;
  FloatValueEax ef;
  uint8_t before;
  bool float_value;
  int32_t iv;
  float fv;
  uint8_t want;
};

const ByteCase byte_cases[] = {
    {"= 300", code_storechardii, code_storechardif, code_storeeaxchardi, code_storeeaxchardf, 0, false, 300, 0, 44},
    {"= -1", code_storechardii, code_storechardif, code_storeeaxchardi, code_storeeaxchardf, 0, false, -1, 0, 255},
    {"= 65.9", code_storechardii, code_storechardif, code_storeeaxchardi, code_storeeaxchardf, 0, true, 0, 65.9f, 65},
    {"= -1.5", code_storechardii, code_storechardif, code_storeeaxchardi, code_storeeaxchardf, 0, true, 0, -1.5f, 255},
    {"= 3e9", code_storechardii, code_storechardif, code_storeeaxchardi, code_storeeaxchardf, 9, true, 0, 3e9f, 0},
    {"250 += 10", code_addstorechardii, code_addstorechardif, code_addstoreeaxchardi, code_addstoreeaxchardf, 250, false, 10, 0, 4},
    {"5 -= 10", code_substorechardii, code_substorechardif, code_substoreeaxchardi, code_substoreeaxchardf, 5, false, 10, 0, 251},
    {"5 -= 10.7", code_substorechardii, code_substorechardif, code_substoreeaxchardi, code_substoreeaxchardf, 5, true, 0, 10.7f, 251},
};

struct WordCase {
  const char* what;
  bool float_dest;
  IntValueStore ii;
  FloatValueStore iff;
  IntValueEax ei;
  FloatValueEax ef;
  int32_t before_i;
  float before_f;
  bool float_value;
  int32_t iv;
  float fv;
  int32_t want_i;
  float want_f;
};

const WordCase word_cases[] = {
    {"int = -2.7", false, code_storeintdii, code_storeintdif, code_storeeaxintdi, code_storeeaxintdf, 0, 0, true, 0, -2.7f, -2, 0},
    {"int = NaN", false, code_storeintdii, code_storeintdif, code_storeeaxintdi, code_storeeaxintdf, 0, 0, true, 0, NAN, INT_MIN, 0},
    {"int max += 1", false, code_addstoreintdii, code_addstoreintdif, code_addstoreeaxintdi, code_addstoreeaxintdf, INT_MAX, 0, false, 1, 0, INT_MIN, 0},
    {"int 5 += -0.5", false, code_addstoreintdii, code_addstoreintdif, code_addstoreeaxintdi, code_addstoreeaxintdf, 5, 0, true, 0, -0.5f, 5, 0},
    {"int 5 -= 2.9", false, code_substoreintdii, code_substoreintdif, code_substoreeaxintdi, code_substoreeaxintdf, 5, 0, true, 0, 2.9f, 3, 0},
    {"float = 16777217", true, code_storefloatdii, code_storefloatdif, code_storeeaxfloatdi, code_storeeaxfloatdf, 0, 0, false, 16777217, 0, 0, 16777216.0f},
    {"float 1.5 -= 2", true, code_substorefloatdii, code_substorefloatdif, code_substoreeaxfloatdi, code_substoreeaxfloatdf, 0, 1.5f, false, 2, 0, 0, -0.5f},
    {"float 1.5 += 0.25", true, code_addstorefloatdii, code_addstorefloatdif, code_addstoreeaxfloatdi, code_addstoreeaxfloatdf, 0, 1.5f, true, 0, 0.25f, 0, 1.75f},
    {"float 0.1 -= 0.3", true, code_substorefloatdii, code_substorefloatdif, code_substoreeaxfloatdi, code_substoreeaxfloatdf, 0, 0.1f, true, 0, 0.3f, 0, 0.1f - 0.3f},
};

// Runs one store of a case: the index read from memory, or handed on in
// eax by the piece before.
template <class Case>
void store_one(NativeRun& t, const Case& c, bool eax, unsigned char** base, int* index, int* iv, float* fv) {
  t.run([&](NativeGroup& g) {
    if (eax) g.put([&](uint8_t* o) { return code_return_func(&t.fn, o, index); });
    g.put([&](uint8_t* o) {
      if (eax) return c.float_value ? c.ef(&t.fn, o, base, fv) : c.ei(&t.fn, o, base, iv);
      return c.float_value ? c.iff(&t.fn, o, base, index, fv) : c.ii(&t.fn, o, base, index, iv);
    });
  });
}

}  // namespace

// Each case runs through both index forms: from memory and in eax.
TEST_F(NativeRun, ByteStores) {
  for (const ByteCase& c : byte_cases)
    for (bool eax : {false, true}) {
      uint8_t text[8] = {};
      text[3] = c.before;
      unsigned char* base = text;
      int index = 3, iv = c.iv;
      float fv = c.fv;
      store_one(*this, c, eax, &base, &index, &iv, &fv);
      EXPECT_EQ(text[3], c.want) << c.what << (eax ? " (eax)" : "");
      EXPECT_EQ(text[2] | text[4], 0) << c.what;
    }
}

TEST_F(NativeRun, WordStores) {
  for (const WordCase& c : word_cases)
    for (bool eax : {false, true}) {
      union {
        int32_t i[4];
        float f[4];
      } data = {};
      if (c.float_dest)
        data.f[2] = c.before_f;
      else
        data.i[2] = c.before_i;
      unsigned char* base = reinterpret_cast<unsigned char*>(data.i);
      int index = 2, iv = c.iv;
      float fv = c.fv;
      store_one(*this, c, eax, &base, &index, &iv, &fv);
      if (c.float_dest)
        EXPECT_EQ(data.f[2], c.want_f) << c.what << (eax ? " (eax)" : "");
      else
        EXPECT_EQ(data.i[2], c.want_i) << c.what << (eax ? " (eax)" : "");
      EXPECT_EQ(data.i[1] | data.i[3], 0) << c.what;
    }
}

// Structure members: the address is member + 4 x stride x index; an int
// member adds the unrounded float.
TEST_F(NativeRun, StructureStores) {
  struct Case {
    int (*emit)(Fonction*, uint8_t*, unsigned char**, float*, int);
    bool int_member;
    float before;
    float v;
    float want;
  } cases[] = {
      {code_storeintstructf, true, 0, -2.7f, -2},       {code_addstoreintstructf, true, 5, -0.5f, 4},
      {code_addstoreintstructf, true, 5, 2.9f, 7},      {code_substoreintstructf, true, 5, 2.9f, 2},
      {code_storefloatstructf, false, 0, 1.25f, 1.25f}, {code_addstorefloatstructf, false, 1.5f, 0.25f, 1.75f},
      {code_substorefloatstructf, false, 1.5f, 2, -0.5f},
  };
  for (const Case& c : cases) {
    union {
      int32_t i[32];
      float f[32];
    } data = {};
    // Member at word 1, element 3 of a 5-word structure: word 16 (60 bytes on).
    if (c.int_member)
      data.i[16] = static_cast<int32_t>(c.before);
    else
      data.f[16] = c.before;
    unsigned char* member = reinterpret_cast<unsigned char*>(&data.i[1]);
    int index = 3;
    float v = c.v;
    run([&](NativeGroup& g) {
      g.put([&](uint8_t* o) { return code_return_func(&fn, o, &index); });
      g.put([&](uint8_t* o) { return c.emit(&fn, o, reinterpret_cast<unsigned char**>(member), &v, 5); });
    });
    if (c.int_member)
      EXPECT_EQ(data.i[16], static_cast<int32_t>(c.want)) << c.before << " " << c.v;
    else
      EXPECT_EQ(data.f[16], c.want) << c.before << " " << c.v;
  }
}
