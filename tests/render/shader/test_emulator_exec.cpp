#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "render/shader/emulator_program.h"
#include "tests/support/support.h"

namespace {

struct Exec : ::testing::Test {
  std::unique_ptr<CEmulatedVertexProgram> p = std::make_unique<CEmulatedVertexProgram>();

  // Runs the program on one vertex whose position is `pos` and whose diffuse
  // colour is `dif`; the result is oD0.
  CVector4 one(const float pos[3], const float dif[4]) {
    EXPECT_EQ(p->Exec(1, pos, nullptr, nullptr, nullptr, dif, nullptr, nullptr, nullptr, 4, 0, nullptr,
                      nullptr, 0),
              1);
    return p->oDiffuse;
  }
};

void expect_vec(const CVector4& v, float x, float y, float z, float w, const char* what) {
  EXPECT_FLOAT_EQ(v.x, x) << what;
  EXPECT_FLOAT_EQ(v.y, y) << what;
  EXPECT_FLOAT_EQ(v.z, z) << what;
  EXPECT_FLOAT_EQ(v.w, w) << what;
}

TEST_F(Exec, OpcodeEdgeCases) {
  const float pos[3] = {0, 0, 0};
  struct Case {
    const char* what;
    int op;
    const char* dst;
    const char* src1;
    const char* src2;
    float r1[4], r2[4];
    float want[4];
  } cases[] = {
      {"MOV r1.y", EVP_OP_MOV, "oD0", "r1.y", nullptr, {1, 2, 3, 4}, {}, {2, 2, 2, 2}},
      {"MOV r1.xy", EVP_OP_MOV, "oD0", "r1.xy", nullptr, {1, 2, 3, 4}, {}, {1, 2, 3, 4}},
      {"SGE", EVP_OP_SGE, "oD0", "r1", "r2", {1, 2, 3, 4}, {2, 2, 2, 2}, {0, 1, 1, 1}},
      {"LOG 8", EVP_OP_LOG, "oD0", "r1", nullptr, {0, 0, 0, 8}, {}, {3, 3, 3, 3}},
      {"LOG 0", EVP_OP_LOG, "oD0", "r1", nullptr, {5, 5, 5, 0}, {}, {-1e9f, -1e9f, -1e9f, -1e9f}},
      {"FLOOR -1.5", EVP_OP_FLOOR, "oD0", "r1", nullptr, {-1.5f, -1.5f, 2.7f, -0.2f}, {}, {-1, -1, 2, 0}},
      {"LIT lit", EVP_OP_LIT, "oD0", "r1", nullptr, {0.5f, 0.25f, 0, 2}, {}, {1, 0.5f, 0.0625f, 1}},
      {"LIT unlit", EVP_OP_LIT, "oD0", "r1", nullptr, {-0.5f, 0.25f, 0, 2}, {}, {1, 0, 0, 1}},
      {"SIN r1.yz", EVP_OP_SIN, "oD0", "r1.yz", nullptr, {0, 0, 0.5f, 0}, {},
       {std::sin(0.5f), std::sin(0.5f), std::sin(0.5f), std::sin(0.5f)}},
      {"RCP 4", EVP_OP_RCP, "oD0", "r1", nullptr, {0, 0, 0, 4}, {}, {0.25f, 0.25f, 0.25f, 0.25f}},
      {"RSQ -4", EVP_OP_RSQ, "oD0", "r1", nullptr, {0, 0, 0, -4}, {}, {0.5f, 0.5f, 0.5f, 0.5f}},
      {"EQPLANE", EVP_OP_EQPLANE, "oD0", "r1", "r2", {1, 2, 3, 9}, {1, 0, 1, 0}, {1, 2, 3, -4}},
      {"PLANE", EVP_OP_PLANE, "oD0", "r1", "r2", {1, 2, 3, 9}, {1, 0, 1, 5}, {9, 9, 9, 9}},
      {"ABS", EVP_OP_ABS, "oD0", "r1", nullptr, {-1, 2, -3, 0}, {}, {1, 2, 3, 0}},
  };
  for (const Case& c : cases) {
    p = std::make_unique<CEmulatedVertexProgram>();
    p->temps[1].Init(c.r1[0], c.r1[1], c.r1[2], c.r1[3]);
    p->temps[2].Init(c.r2[0], c.r2[1], c.r2[2], c.r2[3]);
    ASSERT_EQ(p->Add(c.op, c.dst, c.src1, c.src2), 0) << c.what;
    ASSERT_NE(p->code[0].handler, nullptr) << c.what;
    const float dif[4] = {0, 0, 0, 0};
    expect_vec(one(pos, dif), c.want[0], c.want[1], c.want[2], c.want[3], c.what);
  }
  EXPECT_STREQ(op_str[0], "MOV");
  EXPECT_STREQ(op_str[23], "FLOOR");
  EXPECT_EQ(ff_abs(-2.5f), 2.5f);
}

TEST_F(Exec, ZeroDivisorsKeepTheirDocumentedResults) {
  p->temps[1].Init(1, 1, 1, 0);
  p->Add(EVP_OP_RSQ, "r2", "r1", nullptr);
  p->Add(EVP_OP_RCP, "r3", "r1", nullptr);
  const float pos[3] = {0, 0, 0}, dif[4] = {};
  one(pos, dif);
  EXPECT_TRUE(std::isnan(p->temps[2].x));
  EXPECT_TRUE(std::isinf(p->temps[3].x) && p->temps[3].x > 0);
}

TEST_F(Exec, MaskedWritesKeepTheOtherComponents) {
  p->temps[1].Init(1, 2, 3, 4);
  p->temps[2].Init(9, 9, 9, 9);
  p->Add(EVP_OP_ADD, "r2.xz", "r1", "r1");  // masked ADD
  p->Add(EVP_OP_CROSS, "r3.x", "r1", "r1");  // w = 0 stored only when w is in the mask
  p->temps[3].Init(5, 5, 5, 5);
  p->Add(EVP_OP_LIT, "r4.x", "r1", nullptr);  // LIT writes all four whatever the mask
  const float pos[3] = {0, 0, 0}, dif[4] = {};
  one(pos, dif);
  expect_vec(p->temps[2], 2, 9, 6, 9, "ADD r2.xz");
  expect_vec(p->temps[3], 0, 5, 5, 5, "CROSS r3.x");
  expect_vec(p->temps[4], 1, 1, std::pow(2.0f, 4.0f), 1, "LIT r4.x");
}

TEST_F(Exec, TransformsWritesByFlagsAndIndexes) {
  // One M4X4 of v0 by the identity in matrix constant 0 copies the positions.
  p->Add(EVP_OP_M4X4, "oPos", "v0", "c0");
  p->Add(EVP_OP_MOV, "oD0", "v5", nullptr);
  p->Add(EVP_OP_MOV, "oD1", "v5", nullptr);
  p->Add(EVP_OP_MOV, "oT0", "v5", nullptr);
  const float pos[6] = {1, 2, 3, -4, 5, -6};
  const float dif[8] = {0.1f, 0.2f, 0.3f, 0.4f, 1, 2, 3, 4};
  ASSERT_EQ(p->Exec(2, pos, nullptr, nullptr, nullptr, dif, nullptr, nullptr, nullptr, 4, 0, nullptr, nullptr, 0),
            2);
  for (int i = 0; i < 6; i++) EXPECT_EQ(p->outPositions[i], pos[i]);
  for (int i = 0; i < 8; i++) EXPECT_EQ(p->outDiffuse[i], dif[i]);
  // flags 0: neither the specular colours nor the texture coordinates.
  for (int i = 0; i < 8; i++) EXPECT_EQ(p->outSpecular[i], 0.0f);
  for (int i = 0; i < 4; i++) EXPECT_EQ(p->outTex0[i], 0.0f);
  p->Exec(2, pos, nullptr, nullptr, nullptr, dif, nullptr, nullptr, nullptr, 4, 0, nullptr, nullptr, 0x60);
  EXPECT_EQ(p->outSpecular[5], 2.0f);
  EXPECT_EQ(p->outTex0[3], 2.0f);

  // c[4+a0.x] with a0.x = 2.7 reads vector constant 6; an index out of the
  // bank reads zero.
  auto q = std::make_unique<CEmulatedVertexProgram>();
  q->Set(6, 6, 6, 6, 6);
  q->Set(2047, 1, 1, 1, 1);
  q->Add(EVP_OP_MOV, "oD0", "c[4+a0.x]", nullptr);
  q->a0.Init(2.7f, 0, 0, 0);
  one(pos, dif);  // p: unchanged record, just exercised twice
  ASSERT_EQ(q->Exec(1, pos, nullptr, nullptr, nullptr, dif, nullptr, nullptr, nullptr, 4, 0, nullptr, nullptr, 0), 1);
  expect_vec(q->oDiffuse, 6, 6, 6, 6, "c[4+a0.x]");
  q->a0.Init(5000.0f, 0, 0, 0);
  q->Exec(1, pos, nullptr, nullptr, nullptr, dif, nullptr, nullptr, nullptr, 4, 0, nullptr, nullptr, 0);
  expect_vec(q->oDiffuse, 0, 0, 0, 0, "c[4+a0.x] past the bank");
  q->a0.Init(NAN, 0, 0, 0);
  q->Exec(1, pos, nullptr, nullptr, nullptr, dif, nullptr, nullptr, nullptr, 4, 0, nullptr, nullptr, 0);
  expect_vec(q->oDiffuse, 0, 0, 0, 0, "c[4+a0.x] with a NaN index");
}

TEST_F(Exec, RefusesWhatTheOutputArraysCannotHoldAndSkipsNullOperands) {
  p->Add(EVP_OP_MOV, "oD0", "v5", nullptr);
  p->Add(EVP_OP_MOV, "oD0", "-r2", nullptr);  // not recognised: skipped
  p->Add(EVP_OP_ADD, "oD0", "v5", "oNorm");   // a matrix second operand for ADD: skipped
  p->Add(EVP_OP_MOV, "c9", "v5", nullptr);    // undefined constant destination: skipped
  const int n = CEmulatedVertexProgram::MAX_VERTICES + 5;
  std::vector<float> pos(3 * n, 1.0f), dif(4 * n, 0.5f);
  EXPECT_EQ(p->Exec(n, pos.data(), nullptr, nullptr, nullptr, dif.data(), nullptr, nullptr, nullptr, 4, 0,
                    nullptr, nullptr, 0),
            -1);
  EXPECT_EQ(p->outDiffuse[4 * (CEmulatedVertexProgram::MAX_VERTICES - 1)], 0.5f);
  EXPECT_EQ(p->Exec(-3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 4, 0, nullptr,
                    nullptr, 0),
            -3 < 0 ? -3 : 0);
  p->Free();
  EXPECT_EQ(p->Exec(1, pos.data(), nullptr, nullptr, nullptr, dif.data(), nullptr, nullptr, nullptr, 4, 0,
                    nullptr, nullptr, 0),
            -1);
}

// --- against numpy ---------------------------------------------------------------

struct EmuProgram {
  std::vector<std::string> lines;  // the programs.txt block
  std::unique_ptr<CEmulatedVertexProgram> record = std::make_unique<CEmulatedVertexProgram>();
  std::vector<int> exact_ops;
  bool exact = true;

  void constant(int i, float x, float y, float z, float w) {
    record->Set(i, x, y, z, w);
    char b[160];
    snprintf(b, sizeof b, "const %d %.9g %.9g %.9g %.9g", i, x, y, z, w);
    lines.push_back(b);
  }
  void matrix(int i, const CMatrix& m) {
    record->Set(i, m);
    std::string s = "matrix " + std::to_string(i);
    for (float f : m.m) {
      char b[32];
      snprintf(b, sizeof b, " %.9g", f);
      s += b;
    }
    lines.push_back(s);
  }
  void op(int opcode, const char* dst, const char* s1, const char* s2 = nullptr) {
    ASSERT_EQ(record->Add(opcode, dst, s1, s2), 0);
    lines.push_back("op " + std::to_string(opcode) + " " + dst + " " + s1 + (s2 ? std::string(" ") + s2 : ""));
    static const int exact_set[] = {EVP_OP_MOV, EVP_OP_ADD, EVP_OP_SUB, EVP_OP_MUL, EVP_OP_SGE,
                                    EVP_OP_SLT, EVP_OP_MAX, EVP_OP_MIN, EVP_OP_FLOOR};
    bool e = false;
    for (int x : exact_set) e |= x == opcode;
    exact &= e;
  }
};

CMatrix random_matrix(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-2, 2);
  CMatrix m;
  for (float& f : m.m) f = u(rng);
  return m;
}

bool close_enough(float got, float want, bool exact) {
  if (std::isnan(want)) return std::isnan(got);
  if (exact) return got == want;
  if (std::isinf(want)) return got == want;
  return std::fabs(got - want) <= 1e-6f * std::max(1.0f, std::fabs(want)) ||
         std::fabs(got - want) <= 1e-6f * std::fabs(want);
}

TEST(ExecNumpy, OpcodesAndProgramsAgreeWithNumpy) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  constexpr int n = CEmulatedVertexProgram::MAX_VERTICES;
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> u(-1.5f, 1.5f);
  std::vector<float> pos(3 * n), nor(3 * n), dif(4 * n), wts(4 * n);
  std::vector<unsigned char> ind(4 * n);
  for (float& f : pos) f = u(rng) * 10;
  for (float& f : nor) f = u(rng);
  for (float& f : dif) f = u(rng);
  for (int i = 0; i < n; i++) {
    float s = 0;
    for (int k = 0; k < 4; k++) s += (wts[4 * i + k] = std::fabs(u(rng)) + 0.01f);
    for (int k = 0; k < 4; k++) wts[4 * i + k] /= s;
    for (int k = 0; k < 4; k++) ind[4 * i + k] = static_cast<unsigned char>(rng() % 4);
  }

  std::vector<std::unique_ptr<EmuProgram>> programs;
  std::vector<std::string> names;
  // Every opcode, plain and masked: r0 starts from a constant so that the
  // components a masked write leaves are known, then goes to oD0.
  for (int op = 0; op < EVP_OP_COUNT; op++) {
    for (int masked = 0; masked < 2; masked++) {
      auto pr = std::make_unique<EmuProgram>();
      pr->constant(0, 7, 8, 9, 10);
      pr->matrix(8, random_matrix(rng));
      pr->op(EVP_OP_MOV, "r0", "c0");
      const char* dst = masked ? "r0.xzw" : "r0";
      bool matrix = op == EVP_OP_M4X4 || op == EVP_OP_M3X3;
      // The masked forms read one-component and two-component sources too.
      const char* s1 = masked ? (op % 2 ? "v5.y" : "v5.xy") : "v5";
      if (op >= EVP_OP_SIN && op <= EVP_OP_ATAN) s1 = masked ? "v3.yz" : "v3";
      const char* s2 = matrix ? "c8" : (masked ? "v3.w" : "v3");
      pr->op(op, dst, s1, s2);
      pr->op(EVP_OP_MOV, "oD0", "r0");
      pr->exact = pr->exact;
      names.push_back(std::string(op < 24 ? op_str[op] : "op") + std::to_string(op) + (masked ? " masked" : ""));
      programs.push_back(std::move(pr));
    }
  }
  // Transform: position by a matrix, colour copied.
  {
    auto pr = std::make_unique<EmuProgram>();
    pr->matrix(0, random_matrix(rng));
    pr->op(EVP_OP_M4X4, "oPos", "v0", "c0");
    pr->op(EVP_OP_MOV, "oD0", "v5");
    names.push_back("transform");
    programs.push_back(std::move(pr));
  }
  // Skinning by weights and indices: four bones, matrix 2 * index + 10 read
  // through a0 (matrix slots advance by a0.x / 2).
  {
    auto pr = std::make_unique<EmuProgram>();
    for (int b = 0; b < 4; b++) pr->matrix(5 + b, random_matrix(rng));
    pr->constant(1, 2, 2, 2, 2);
    pr->constant(2, 10, 10, 10, 10);
    const char* comps[4] = {"x", "y", "z", "w"};
    for (int b = 0; b < 4; b++) {
      std::string idx = std::string("v2.") + comps[b], wt = std::string("v1.") + comps[b];
      pr->op(EVP_OP_MUL, "r1", idx.c_str(), "c1");
      pr->op(EVP_OP_MOV, "a0.x", "r1.x");
      pr->op(EVP_OP_M4X4, "r2", "v0", "c[10+a0.x]");
      pr->op(EVP_OP_MUL, "r2", "r2", wt.c_str());
      if (b == 0) pr->op(EVP_OP_MOV, "r3", "r2");
      else pr->op(EVP_OP_ADD, "r3", "r3", "r2");
    }
    pr->op(EVP_OP_MOV, "oPos", "r3");
    pr->op(EVP_OP_MOV, "oD0", "v1");
    names.push_back("skinning");
    programs.push_back(std::move(pr));
  }
  // Lighting: a directional light and a specular term through LIT.
  {
    auto pr = std::make_unique<EmuProgram>();
    pr->matrix(0, random_matrix(rng));
    pr->constant(4, 0.267f, 0.534f, 0.801f, 0);
    pr->constant(5, 0.2f, 0.3f, 0.4f, 1);
    pr->constant(6, 0, 0, 0, 16);
    pr->constant(7, 0.5f, 0, 0, 0);
    pr->op(EVP_OP_M4X4, "oPos", "v0", "c0");
    pr->op(EVP_OP_DP3, "r0", "v3", "c4");
    pr->op(EVP_OP_MOV, "r1", "c6");
    pr->op(EVP_OP_MAX, "r1.x", "r0.x", "c7.y");
    pr->op(EVP_OP_ADD, "r1.y", "r0.x", "c7.x");
    pr->op(EVP_OP_LIT, "r2", "r1");
    pr->op(EVP_OP_MUL, "r3", "r2.y", "c5");
    pr->op(EVP_OP_ADD, "oD0", "r3", "r2.z");
    names.push_back("lighting");
    programs.push_back(std::move(pr));
  }

  const std::string dir = std::filesystem::temp_directory_path() / ("qor-emulator-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream in(dir + "/inputs.bin", std::ios::binary);
    int32_t count = n;
    in.write(reinterpret_cast<const char*>(&count), 4);
    in.write(reinterpret_cast<const char*>(pos.data()), pos.size() * 4);
    in.write(reinterpret_cast<const char*>(nor.data()), nor.size() * 4);
    in.write(reinterpret_cast<const char*>(dif.data()), dif.size() * 4);
    in.write(reinterpret_cast<const char*>(wts.data()), wts.size() * 4);
    in.write(reinterpret_cast<const char*>(ind.data()), ind.size());
    std::ofstream prog(dir + "/programs.txt");
    for (const auto& pr : programs) {
      prog << "program\n";
      for (const std::string& l : pr->lines) prog << l << "\n";
    }
  }
  ASSERT_TRUE(qor_test::run("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/render/shader/emulator_reference.py " + dir));
  std::vector<uint8_t> want = qor_test::read_bytes(dir + "/out.bin");
  std::filesystem::remove_all(dir);
  ASSERT_EQ(want.size(), programs.size() * n * 7 * 4);

  for (size_t k = 0; k < programs.size(); k++) {
    CEmulatedVertexProgram& r = *programs[k]->record;
    ASSERT_EQ(r.Exec(n, pos.data(), nor.data(), nullptr, nullptr, dif.data(), nullptr, nullptr, nullptr, 4, 0,
                     ind.data(), wts.data(), 0),
              n);
    const float* wp = reinterpret_cast<const float*>(want.data()) + k * n * 7;
    const float* wd = wp + 3 * n;
    int bad = 0;
    for (int i = 0; i < 3 * n && bad < 3; i++)
      if (!close_enough(r.outPositions[i], wp[i], programs[k]->exact)) {
        ADD_FAILURE() << names[k] << " position " << i << ": " << r.outPositions[i] << " numpy " << wp[i];
        bad++;
      }
    for (int i = 0; i < 4 * n && bad < 3; i++)
      if (!close_enough(r.outDiffuse[i], wd[i], programs[k]->exact)) {
        ADD_FAILURE() << names[k] << " diffuse " << i << ": " << r.outDiffuse[i] << " numpy " << wd[i];
        bad++;
      }
  }
}

}  // namespace
