#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/shader/emulator_program.h"

namespace {

struct Emulator : ::testing::Test {
  std::unique_ptr<CEmulatedVertexProgram> p = std::make_unique<CEmulatedVertexProgram>();
};

TEST_F(Emulator, NewRecordIsEmptyWithIdentityMatricesAndOutputs) {
  EXPECT_EQ(p->count, 0);
  EXPECT_NE(p->outPositions, nullptr);
  EXPECT_NE(p->outTex1, nullptr);
  EXPECT_EQ(p->GetPrm(CSVP_CONST, 7), nullptr);
  p->Set(7, 1, 2, 3, 4);
  ASSERT_NE(p->GetPrm(CSVP_CONST, 7), nullptr);
  EXPECT_EQ(p->GetPrm(CSVP_CONST, 7)->w, 4.0f);
  CVector v;
  v.x = 1, v.y = 2, v.z = 3;
  p->Set(8, v);
  EXPECT_EQ(p->constants[8].w, 0.0f);
  EXPECT_EQ(p->constants[8].z, 3.0f);
}

TEST_F(Emulator, ParsesOperandKindsNumbersAndMasks) {
  struct Case {
    const char* text;
    int id, number, mask;
  } cases[] = {
      {"r3.x", CSVP_TEMP, 3, 1},     {"c12", CSVP_CONST, 12, 15}, {"v0", CSVP_V0, 0, 15},
      {"v3.yx", CSVP_V3, 0, 3},      {"v1", CSVP_V1, 0, 15},      {"v4", CSVP_V4, 0, 15},
      {"oPos", CSVP_OPOS, 0, 15},    {"oD1.w", CSVP_OD1, 0, 8},   {"oT2", CSVP_OT2, 0, 15},
      {"a0.x", CSVP_A0, 0, 1},       {"-r2", -CSVP_TEMP, 2, 15},  {"v10", CSVP_NONE, 0, 15},
      {"oNorm", CSVP_NONE, 0, 15},   {"c[12+a0.x].y", CSVP_CONST, 0, 2},
  };
  for (const Case& c : cases) {
    CSVP_GetIdentifier(c.text);
    EXPECT_EQ(CSVP_id, c.id) << c.text;
    EXPECT_EQ(CSVP_number, c.number) << c.text;
    EXPECT_EQ(CSVP_modifier, c.mask) << c.text;
  }
}

TEST_F(Emulator, RecordsVectorOrMatrixSecondOperand) {
  p->Set(4, 0, 0, 0, 1);
  ASSERT_EQ(p->Add(EVP_OP_DP3, "r0.x", "v3", "c4"), 0);
  const CS_Code& dp3 = p->code[0];
  EXPECT_EQ(dp3.dst, &p->temps[0]);
  EXPECT_EQ(dp3.dstMask, 1);
  EXPECT_EQ(dp3.src1, &p->iNorm);
  EXPECT_EQ(dp3.src1Mask, 15);
  EXPECT_EQ(dp3.src2, &p->constants[4]);
  EXPECT_EQ(dp3.matrix, nullptr);

  ASSERT_EQ(p->Add(EVP_OP_M4X4, "oPos", "v0", "c9"), 0);
  EXPECT_EQ(p->code[1].src2, nullptr);
  EXPECT_EQ(p->code[1].matrix, &p->matrices[9]);
  EXPECT_EQ(p->count, 2);
}

TEST_F(Emulator, IndexedAndUnrecognisedOperands) {
  ASSERT_EQ(p->Add(EVP_OP_MOV, "r1", "c[12+a0.x].y", nullptr), 0);
  EXPECT_EQ(p->code[0].indexed, 1);
  EXPECT_EQ(p->code[0].src1, &p->constants[12]);
  EXPECT_EQ(p->code[0].src1Mask, 2);

  ASSERT_EQ(p->Add(EVP_OP_MOV, "r1", "-r2", nullptr), 0);
  EXPECT_EQ(p->code[1].src1, nullptr);

  // An index past the bank names no register rather than a wild one.
  ASSERT_EQ(p->Add(EVP_OP_MOV, "r1", "c[4000+a0.x]", nullptr), 0);
  EXPECT_EQ(p->code[2].src1, nullptr);
  ASSERT_EQ(p->Add(EVP_OP_MOV, "r40", "r1", nullptr), 0);
  EXPECT_EQ(p->code[3].dst, nullptr);
}

TEST_F(Emulator, AddRefusesAFullProgramAndLongOperands) {
  for (int i = 0; i < CEmulatedVertexProgram::MAX_CODE; ++i) ASSERT_EQ(p->Add(EVP_OP_MOV, "r0", "v0", nullptr), 0);
  EXPECT_EQ(p->Add(EVP_OP_MOV, "r0", "v0", nullptr), -1);
  EXPECT_EQ(p->count, CEmulatedVertexProgram::MAX_CODE);

  p->Free();
  p->Init();
  std::string long_operand = "c[" + std::string(200, '1') + "]";
  EXPECT_EQ(p->Add(EVP_OP_MOV, "r0", long_operand.c_str(), nullptr), -1);
  EXPECT_EQ(p->Add(EVP_OP_COUNT, "r0", "v0", nullptr), -1);
  EXPECT_EQ(p->count, 0);
}

TEST_F(Emulator, ListingNames) {
  EXPECT_STREQ(p->str_Get(&p->temps[11]), "r11");
  EXPECT_STREQ(p->str_Get(&p->oNorm), "oNorm");
  EXPECT_STREQ(p->str_Get(&p->iTexCoo3), "Cst");
  EXPECT_STREQ(p->str_Get(nullptr), "CstMatrix");
  EXPECT_STREQ(p->str_Get(&p->a0), "a0");
}

}  // namespace
