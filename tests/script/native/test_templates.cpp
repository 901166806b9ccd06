// The emitters' bytes: lengths, placeholder order, nothing written past the
// length, and every sequence decoded by two independent disassemblers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "tests/script/native/template_cases.h"
#include "tests/support/support.h"

using namespace native_test;

namespace {

struct Emitted {
  std::vector<uint8_t> bytes;
  int cursor;
};

Emitted emit(Fonction* f, const TemplateCase& c) {
  std::vector<uint8_t> buf(NATIVE_MAX_PIECE + 16, 0xCC);
  int n = c.emit(f, buf.data());
  for (size_t k = static_cast<size_t>(n); k < buf.size(); k++)
    if (buf[k] != 0xCC) ADD_FAILURE() << c.name << " wrote byte " << k << " past its length " << n;
  buf.resize(static_cast<size_t>(n));
  return {buf, f->patch_cursor};
}

uint64_t read_le(const uint8_t* p, int width) {
  uint64_t v = 0;
  std::memcpy(&v, p, static_cast<size_t>(width));
  return v;
}

}  // namespace

TEST(NativeTemplates, LengthsAndNothingPastThem) {
  auto f = std::make_unique<Fonction>();
  auto cases = AllTemplateCases(f.get());
  EXPECT_GT(cases.size(), 170u);
  for (const TemplateCase& c : cases) {
    Emitted e = emit(f.get(), c);
    EXPECT_EQ(static_cast<int>(e.bytes.size()), c.length) << c.name;
    if (!e.bytes.empty()) {
      EXPECT_NE(e.bytes.back(), 0xC3) << c.name;
    }
  }
}

// Each fill value stands in the bytes in order, and no placeholder is left.
TEST(NativeTemplates, PlaceholdersHoldTheirValuesInOrder) {
  auto f = std::make_unique<Fonction>();
  for (const TemplateCase& c : AllTemplateCases(f.get())) {
    Emitted e = emit(f.get(), c);
    const uint8_t* b = e.bytes.data();
    int n = static_cast<int>(e.bytes.size());
    for (int k = 0; k + 4 <= n; k++) {
      EXPECT_NE(read_le(b + k, 4), NATIVE_PLACEHOLDER4) << c.name << " at " << k;
      if (k + 8 <= n) {
        EXPECT_NE(read_le(b + k, 8), NATIVE_PLACEHOLDER8) << c.name << " at " << k;
      }
    }
    int at = 0;
    for (uint64_t v : c.fills) {
      int width = v > 0xFFFFFFFFull ? 8 : 4;
      int found = -1;
      for (int k = at; k + width <= n; k++)
        if (read_le(b + k, width) == v) {
          found = k;
          break;
        }
      ASSERT_GE(found, 0) << c.name << ": value " << std::hex << v << " not found after " << std::dec << at;
      at = found + width;
    }
  }
}

TEST(NativeTemplates, ParameterTwinsWriteTheSameBytes) {
  auto f = std::make_unique<Fonction>();
  uint8_t a[128], b[128];
  unsigned char** base = fake<unsigned char*>(5);
  int* idx = fake<int>(4);
  int* vi = fake<int>(3);
  float* vf = fake<float>(3);
  struct Pair {
    int na, nb;
  };
  Pair pairs[] = {
      {code_storechardii(f.get(), a, base, idx, vi), code_p_storechardii(f.get(), b, base, idx, vi)},
  };
  EXPECT_EQ(pairs[0].na, pairs[0].nb);
  EXPECT_EQ(0, std::memcmp(a, b, static_cast<size_t>(pairs[0].na)));
  int (*plain[])(Fonction*, uint8_t*, unsigned char**, int*, float*) = {code_addstoreintdif, code_substorechardif, code_storefloatdif};
  int (*twin[])(Fonction*, uint8_t*, unsigned char**, int*, float*) = {code_p_addstoreintdif, code_p_substorechardif, code_p_storefloatdif};
  for (int k = 0; k < 3; k++) {
    int na = plain[k](f.get(), a, base, idx, vf), nb = twin[k](f.get(), b, base, idx, vf);
    ASSERT_EQ(na, nb);
    EXPECT_EQ(0, std::memcmp(a, b, static_cast<size_t>(na))) << k;
  }
  int na = code_substoreeaxfloatdf(f.get(), a, base, vf), nb = code_p_substoreeaxfloatdf(f.get(), b, base, vf);
  ASSERT_EQ(na, nb);
  EXPECT_EQ(0, std::memcmp(a, b, static_cast<size_t>(na)));
}

TEST(NativeTemplates, PatchMechanics) {
  auto f = std::make_unique<Fonction>();
  uint8_t out[NATIVE_MAX_PIECE];
  // 8-4-8-8: the structure member read puts each value in its own slot and
  // leaves the cursor 8 bytes past the last.
  int n = code_floatstructvalueint(f.get(), out, fake<float>(1), fake(5), 3, fake<int32_t>(4), 5);
  EXPECT_EQ(n, 50);
  EXPECT_EQ(read_le(out + 3, 8), u(fake(4)));
  EXPECT_EQ(read_le(out + 17, 4), 20u);
  EXPECT_EQ(read_le(out + 26, 8), u(fake(5)) + 12);
  EXPECT_EQ(read_le(out + 39, 8), u(fake(1)));
  EXPECT_EQ(f->patch_cursor, 47);
  // A template holding imul eax, ebx (0F AF C3) is measured to its second C3.
  const uint8_t imul_t[] = {0x0F, 0xAF, 0xC3, 0x90, 0xC3};
  EXPECT_EQ(code_sizeoperation(f.get(), imul_t), 2);
  EXPECT_EQ(code_sizeoperationC3(f.get(), imul_t), 4);
  EXPECT_EQ(code_intstructvalueint(f.get(), out, fake<int32_t>(1), fake(5), 3, fake<int32_t>(4), 5), 50);
  // An int into an 8-byte placeholder is zero-extended.
  uint8_t buf[8] = {QN_P8};
  f->patch_cursor = 0;
  EXPECT_EQ(code_patchaddressint64(f.get(), buf, 8, -2), 8);
  EXPECT_EQ(read_le(buf, 8), 0x00000000FFFFFFFEull);
  // A pointer above 4 GiB into a 4-byte placeholder keeps its low half.
  uint8_t b4[4] = {QN_P4};
  f->patch_cursor = 0;
  code_patchaddress(f.get(), b4, 4, reinterpret_cast<void*>(0x123456789Aull));
  EXPECT_EQ(read_le(b4, 4), 0x3456789Au);
  // No placeholder within count: nothing written, cursor kept.
  uint8_t none[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  f->patch_cursor = 0;
  code_patchaddressint(f.get(), none, 8, 7);
  EXPECT_EQ(none[0], 1);
  EXPECT_EQ(f->patch_cursor, 0);
  // Cursors the emitters leave.
  EXPECT_EQ(code_return_func(f.get(), out, fake<int32_t>(1)), 12);
  EXPECT_EQ(f->patch_cursor, 12);
  code_storechardii(f.get(), out, fake<unsigned char*>(5), fake<int>(4), fake<int>(3));
  EXPECT_EQ(f->patch_cursor, 39);
  EXPECT_EQ(code_fldistp(f.get(), out, fake<float>(2), fake<int32_t>(1)), 24);
  EXPECT_EQ(f->patch_cursor, 10);  // into its second piece
  // The statics convert when the code is generated.
  float f275 = 2.75f, fm275 = -2.75f;
  code_intfloatptrstatic(f.get(), out, fake<int32_t>(1), &f275);
  EXPECT_EQ(read_le(out + 12, 4), 2u);
  code_intfloatptrstatic(f.get(), out, fake<int32_t>(1), &fm275);
  EXPECT_EQ(static_cast<int32_t>(read_le(out + 12, 4)), -2);
}

TEST(NativeBuffers, StatementBuffersAreChecked) {
  auto f = std::make_unique<Fonction>();
  OperationScaned s;
  f->ntemp_float = 5;
  ASSERT_TRUE(InitAsmCode(f.get(), &s, 64));
  EXPECT_EQ(s.code_size, 64);
  EXPECT_EQ(f->ntemp_float, 0);
  std::free(reinterpret_cast<void*>(s.code));
  FreeAsmCode(f.get(), &s);
  EXPECT_EQ(s.code, nullptr);
  // A size past the statement's length field is refused, not truncated.
  EXPECT_FALSE(InitAsmCodeSto(f.get(), &s, 40000));
  EXPECT_EQ(s.code_store, nullptr);
  // A work buffer refuses a piece that does not fit and stays refused.
  uint8_t room[20];
  NativeBuffer b{room, 20};
  EXPECT_TRUE(b.put([&](uint8_t* o) { return code_fld(f.get(), o, fake<float>(1)); }));
  EXPECT_FALSE(b.put([&](uint8_t* o) { return code_fld(f.get(), o, fake<float>(1)); }));
  EXPECT_EQ(b.len, 12);
  EXPECT_TRUE(b.overflow);
  EXPECT_FALSE(b.bytes({0x90}));
}

// Both disassemblers decode every emitter to the expected sequence.
TEST(NativeTemplates, TwoDisassemblersAgreeWithTheTable) {
  auto f = std::make_unique<Fonction>();
  std::string dir = QOR_BINARY_DIR "/tests/script/native";
  std::string code = dir + "/emitters.bin", index = dir + "/emitters.idx";
  {
    std::ofstream bin(code, std::ios::binary), idx(index);
    size_t at = 0;
    for (const TemplateCase& c : AllTemplateCases(f.get())) {
      Emitted e = emit(f.get(), c);
      bin.write(reinterpret_cast<const char*>(e.bytes.data()), static_cast<std::streamsize>(e.bytes.size()));
      idx << c.name << ' ' << at << ' ' << e.bytes.size();
      for (uint64_t v : c.fills) idx << ' ' << std::hex << v << std::dec;
      idx << '\n';
      at += e.bytes.size();
    }
  }
  for (const char* tool : {"objdump", "capstone"}) {
    std::string cmd = "/usr/bin/python3 " QOR_SOURCE_DIR "/tests/script/native/disasm_check.py " + code + " " + index +
                      " " QOR_SOURCE_DIR "/tests/script/native/sequences.txt " + tool;
    int rc = qor_test::run_status(cmd);
    if (rc == 77) {
      QOR_SKIP_OR_FAIL(std::string(tool) + " is not installed");
      continue;
    }
    EXPECT_EQ(rc, 0) << tool;
  }
}
