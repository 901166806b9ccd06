#pragma once
// The software vertex program: the vertex stage of an effect recorded as a
// list of four-component instructions over a fixed bank of registers.

#include "foundation/maths.h"
#include "foundation/matrix.h"

struct CS_Code;
typedef void (*CS_Handler)(CS_Code*);

struct CS_Code {
  int op = 0;
  CS_Handler handler = nullptr;
  CVector4* dst = nullptr;
  CVector4* src1 = nullptr;
  CVector4* src2 = nullptr;
  CMatrix* matrix = nullptr;
  int dstMask = 15;
  int src1Mask = 15;
  int src2Mask = 15;
  unsigned char indexed = 0;
};

// The opcodes of recorded instructions.
enum {
  EVP_OP_MOV = 0, EVP_OP_ADD = 1, EVP_OP_SUB = 2, EVP_OP_MUL = 3, EVP_OP_RCP = 4, EVP_OP_RSQ = 5,
  EVP_OP_SGE = 6, EVP_OP_SLT = 7, EVP_OP_M4X4 = 8, EVP_OP_M3X3 = 9, EVP_OP_CROSS = 10,
  EVP_OP_MAX = 11, EVP_OP_MIN = 12, EVP_OP_DP3 = 13, EVP_OP_SIN = 14, EVP_OP_COS = 15,
  EVP_OP_TAN = 16, EVP_OP_ASIN = 17, EVP_OP_ACOS = 18, EVP_OP_ATAN = 19, EVP_OP_EXP = 20,
  EVP_OP_LOG = 21, EVP_OP_TGT = 22, EVP_OP_FLOOR = 23, EVP_OP_LIT = 24, EVP_OP_PLANE = 25,
  EVP_OP_EQPLANE = 26, EVP_OP_ABS = 27,
  EVP_OP_COUNT = 28
};

// Operand kinds produced by CSVP_GetIdentifier.
enum {
  CSVP_NONE = 0, CSVP_TEMP = 1, CSVP_CONST = 2,
  CSVP_V0 = 3, CSVP_V3 = 4, CSVP_V5 = 5, CSVP_V6 = 6, CSVP_V7 = 7, CSVP_V8 = 8, CSVP_V9 = 9,
  CSVP_OPOS = 10, CSVP_ONORM = 11, CSVP_OD0 = 12, CSVP_OD1 = 13,
  CSVP_OT0 = 14, CSVP_OT1 = 15, CSVP_OT2 = 16,
  CSVP_V1 = 17, CSVP_V2 = 18, CSVP_A0 = 19, CSVP_V4 = 20,
};

// Parser results: the kind (negated for a '-' operand), the register number
// and the component mask (x 1, y 2, z 4, w 8).
extern int CSVP_id;
extern int CSVP_number;
extern int CSVP_modifier;

void CSVP_GetIdentifier(const char* operand);

class CEmulatedVertexProgram {
 public:
  static constexpr int MAX_CODE = 128;
  static constexpr int MAX_CONSTANTS = 2048;
  static constexpr int MAX_TEMPS = 12;
  static constexpr int MAX_VERTICES = 20000;
  static constexpr int MAX_OPERAND = 127;  // longest operand text Add accepts

  CS_Code code[MAX_CODE];
  int count = 0;

  CVector4 iPos, iNorm, iDiffuse, iSpecular, iTexCoo, iTexCoo2, iTexCoo3;
  CVector4 iWeights, iWIndices, iNorm2;
  CVector4 oPos, oNorm, oDiffuse, oSpecular, oTexCoo, oTexCoo2, oTexCoo3;
  CVector4 a0;

  CMatrix matrices[MAX_CONSTANTS];
  CVector4 constants[MAX_CONSTANTS];
  CVector4 temps[MAX_TEMPS];
  unsigned char defined[MAX_CONSTANTS];

  float* outPositions = nullptr;
  float* outDiffuse = nullptr;
  float* outSpecular = nullptr;
  float* outTex0 = nullptr;
  float* outTex1 = nullptr;

  // A new record: identity matrices, no instruction, nothing defined, output
  // arrays allocated.
  CEmulatedVertexProgram();
  ~CEmulatedVertexProgram();
  CEmulatedVertexProgram(const CEmulatedVertexProgram&) = delete;
  CEmulatedVertexProgram& operator=(const CEmulatedVertexProgram&) = delete;

  // Records one instruction. Returns 0, or -1 when the program is full, the
  // opcode is unknown or an operand text is longer than MAX_OPERAND (nothing
  // is recorded then).
  int Add(int opcode, const char* dst, const char* src1, const char* src2);

  void Init();
  void Free();
  void Set(int n, float x, float y, float z, float w);
  void Set(int n, const CVector4& v);
  void Set(int n, const CVector& v);
  void Set(int n, CMatrix m);
  CVector4* GetPrm(int kind, int n);
  CMatrix* mGetPrm(int unused, int n);
  const char* str_Get(const CVector4* reg) const;

  // Runs the program once per vertex over the attribute arrays (null arrays
  // leave their input register as it is) into the output arrays; outputs
  // other than positions and diffuse colours by `flags` (0x20 specular, 0x40
  // tex0, 0x80 tex1). Returns n; -1 when n passed MAX_VERTICES (the first
  // MAX_VERTICES vertices are run) or the output arrays were freed. An
  // instruction with an operand that names no register is skipped; an indexed
  // operand that leaves its bank reads zero.
  int Exec(int n, const float* positions, const float* normals, const float* weights3,
           const float* normals2, const float* diffuse, const float* specular, const float* tex0,
           const float* tex1, int colourComponents, int unused, const unsigned char* indices,
           const float* weights4, unsigned flags);

 private:
  CVector4* reg_for(int kind, int n, int advance, bool any_constant);
};

// The evaluation routine of an opcode, plain (full mask) or masked form;
// null for an opcode outside 0 to 27.
CS_Handler CSVP_handler(int opcode, bool masked);
// The listing names of opcodes 0 to 23 ("MOV" ... "FLOOR").
extern const char* const op_str[24];
// |x| as x when x > -x, else -x.
float ff_abs(float x);
