#include "render/shader/emulator_program.h"

#include <cstdlib>
#include <cstring>

int CSVP_id = 0;
int CSVP_number = 0;
int CSVP_modifier = 15;

namespace {

constexpr int OPCODE_COUNT = EVP_OP_COUNT;

int mask_of(const char* text) {
  const char* dot = std::strchr(text, '.');
  if (!dot) return 15;
  int mask = 0;
  for (const char* p = dot + 1; *p; ++p) {
    switch (*p) {
      case 'x': case 'X': mask |= 1; break;
      case 'y': case 'Y': mask |= 2; break;
      case 'z': case 'Z': mask |= 4; break;
      case 'w': case 'W': mask |= 8; break;
      default: break;
    }
  }
  return mask;
}

// Leading decimal number of a text; false when there is none.
bool read_number(const char* text, int& out) {
  if (*text < '0' || *text > '9') return false;
  long v = 0;
  while (*text >= '0' && *text <= '9' && v < 100000) v = v * 10 + (*text++ - '0');
  out = static_cast<int>(v);
  return true;
}

// The offset k of an indexed operand "name[k+a0.x]": the number at the start
// of the bracket text, cut at its first '+'; 0 when there is none.
int index_offset(const char* text) {
  const char* open = std::strchr(text, '[');
  if (!open) return 0;
  int k = 0;
  return read_number(open + 1, k) ? k : 0;
}

}  // namespace

void CSVP_GetIdentifier(const char* operand) {
  CSVP_id = 0;
  CSVP_modifier = 15;
  if (!operand) return;
  bool negative = false;
  if (*operand == '-') {
    negative = true;
    ++operand;
  }
  const char* close = std::strchr(operand, ']');
  CSVP_modifier = mask_of(close ? close : operand);

  char name[CEmulatedVertexProgram::MAX_OPERAND + 1];
  std::size_t n = 0;
  for (const char* p = operand; *p && n < sizeof name - 1; ++p) {
    if (*p == '.' || (close && *p == '[')) break;
    name[n++] = *p;
  }
  name[n] = 0;

  int number = 0;
  switch (name[0]) {
    case 'a':
      CSVP_id = CSVP_A0;
      CSVP_number = 0;
      break;
    case 'c':
      CSVP_id = CSVP_CONST;
      CSVP_number = read_number(name + 1, number) ? number : 0;
      break;
    case 'o': {
      static const struct { const char* name; int kind; } outs[] = {
          {"oPos", CSVP_OPOS}, {"oD0", CSVP_OD0}, {"oD1", CSVP_OD1},
          {"oT0", CSVP_OT0},   {"oT1", CSVP_OT1}, {"oT2", CSVP_OT2}};
      CSVP_number = 0;
      for (const auto& o : outs)
        if (std::strcmp(name, o.name) == 0) CSVP_id = o.kind;
      break;
    }
    case 'r':
      CSVP_id = CSVP_TEMP;
      if (read_number(name + 1, number)) CSVP_number = number;
      break;
    case 'v': {
      static const int kinds[10] = {CSVP_V0, CSVP_V1, CSVP_V2, CSVP_V3, CSVP_V4,
                                    CSVP_V5, CSVP_V6, CSVP_V7, CSVP_V8, CSVP_V9};
      CSVP_number = 0;
      if (read_number(name + 1, number) && number < 10) CSVP_id = kinds[number];
      break;
    }
    default:
      break;
  }
  if (negative) CSVP_id = -CSVP_id;
}

CEmulatedVertexProgram::CEmulatedVertexProgram() {
  for (CMatrix& m : matrices) m.Id();
  std::memset(constants, 0, sizeof constants);
  std::memset(temps, 0, sizeof temps);
  CVector4* named[] = {&iPos, &iNorm, &iDiffuse, &iSpecular, &iTexCoo, &iTexCoo2,
                       &iTexCoo3, &iWeights, &iWIndices, &iNorm2, &oPos, &oNorm,
                       &oDiffuse, &oSpecular, &oTexCoo, &oTexCoo2, &oTexCoo3, &a0};
  for (CVector4* r : named) r->Init(0, 0, 0, 0);
  Init();
}

CEmulatedVertexProgram::~CEmulatedVertexProgram() { Free(); }

void CEmulatedVertexProgram::Init() {
  Free();
  outPositions = static_cast<float*>(std::calloc(MAX_VERTICES * 3, sizeof(float)));
  outDiffuse = static_cast<float*>(std::calloc(MAX_VERTICES * 4, sizeof(float)));
  outSpecular = static_cast<float*>(std::calloc(MAX_VERTICES * 4, sizeof(float)));
  outTex0 = static_cast<float*>(std::calloc(MAX_VERTICES * 2, sizeof(float)));
  outTex1 = static_cast<float*>(std::calloc(MAX_VERTICES * 2, sizeof(float)));
  std::memset(defined, 0, sizeof defined);
}

void CEmulatedVertexProgram::Free() {
  float** arrays[] = {&outPositions, &outDiffuse, &outSpecular, &outTex0, &outTex1};
  for (float** a : arrays) {
    std::free(*a);
    *a = nullptr;
  }
  count = 0;
}

void CEmulatedVertexProgram::Set(int n, float x, float y, float z, float w) {
  if (n < 0 || n >= MAX_CONSTANTS) return;
  constants[n].Init(x, y, z, w);
  defined[n] = 1;
}

void CEmulatedVertexProgram::Set(int n, const CVector4& v) { Set(n, v.x, v.y, v.z, v.w); }

void CEmulatedVertexProgram::Set(int n, const CVector& v) { Set(n, v.x, v.y, v.z, 0.0f); }

void CEmulatedVertexProgram::Set(int n, CMatrix m) {
  if (n < 0 || n >= MAX_CONSTANTS) return;
  matrices[n] = m;
}

// The register of a kind and number advanced by `advance` registers; for
// constants `any_constant` ignores the defined flag (indexed operands count
// from constant 0 whatever is defined). Null outside the banks.
CVector4* CEmulatedVertexProgram::reg_for(int kind, int n, int advance, bool any_constant) {
  if (kind == CSVP_TEMP) {
    int i = n + advance;
    return (i >= 0 && i < MAX_TEMPS) ? &temps[i] : nullptr;
  }
  if (kind == CSVP_CONST) {
    int i = n + advance;
    if (i < 0 || i >= MAX_CONSTANTS) return nullptr;
    return (any_constant || defined[i]) ? &constants[i] : nullptr;
  }
  if (advance != 0) return nullptr;
  return GetPrm(kind, n);
}

CVector4* CEmulatedVertexProgram::GetPrm(int kind, int n) {
  switch (kind) {
    case CSVP_TEMP: return (n >= 0 && n < MAX_TEMPS) ? &temps[n] : nullptr;
    case CSVP_CONST:
      return (n >= 0 && n < MAX_CONSTANTS && defined[n]) ? &constants[n] : nullptr;
    case CSVP_V0: return &iPos;
    case CSVP_V3: return &iNorm;
    case CSVP_V5: return &iDiffuse;
    case CSVP_V6: return &iSpecular;
    case CSVP_V7: return &iTexCoo;
    case CSVP_V8: return &iTexCoo2;
    case CSVP_V9: return &iTexCoo3;
    case CSVP_OPOS: return &oPos;
    case CSVP_ONORM: return &oNorm;
    case CSVP_OD0: return &oDiffuse;
    case CSVP_OD1: return &oSpecular;
    case CSVP_OT0: return &oTexCoo;
    case CSVP_OT1: return &oTexCoo2;
    case CSVP_OT2: return &oTexCoo3;
    case CSVP_V1: return &iWeights;
    case CSVP_V2: return &iWIndices;
    case CSVP_A0: return &a0;
    case CSVP_V4: return &iNorm2;
    default: return nullptr;
  }
}

CMatrix* CEmulatedVertexProgram::mGetPrm(int, int n) {
  return (n >= 0 && n < MAX_CONSTANTS) ? &matrices[n] : nullptr;
}

int CEmulatedVertexProgram::Add(int opcode, const char* dst, const char* src1,
                                const char* src2) {
  if (count >= MAX_CODE || opcode < 0 || opcode >= OPCODE_COUNT) return -1;
  const char* texts[] = {dst, src1, src2};
  for (const char* t : texts)
    if (t && std::strlen(t) > static_cast<std::size_t>(MAX_OPERAND)) return -1;

  CS_Code& c = code[count];
  c = CS_Code();
  c.op = opcode;

  CSVP_GetIdentifier(dst);
  c.dst = GetPrm(CSVP_id, CSVP_number);
  c.dstMask = CSVP_modifier;

  CSVP_GetIdentifier(src1);
  if (src1 && std::strchr(src1, '[')) {
    c.src1 = reg_for(CSVP_id, CSVP_number, index_offset(src1), true);
    c.indexed = 1;
  } else {
    c.src1 = GetPrm(CSVP_id, CSVP_number);
  }
  c.src1Mask = CSVP_modifier;

  if (src2) {
    CSVP_GetIdentifier(src2);
    int k = 0;
    if (std::strchr(src2, '[')) {
      k = index_offset(src2);
      c.indexed = 2;
    }
    int n = CSVP_number + k;
    bool is_matrix = CSVP_id <= 0 || CSVP_id > CSVP_V4 ||
                     (CSVP_id == CSVP_CONST && !(CSVP_number >= 0 && CSVP_number < MAX_CONSTANTS &&
                                                 defined[CSVP_number]));
    if (is_matrix) {
      c.src2 = nullptr;
      c.matrix = mGetPrm(0, n);
    } else {
      c.src2 = reg_for(CSVP_id, CSVP_number, k, true);
    }
    c.src2Mask = CSVP_modifier;
  }

  c.handler = CSVP_handler(opcode, c.dstMask != 15);
  ++count;
  return 0;
}

const char* CEmulatedVertexProgram::str_Get(const CVector4* reg) const {
  if (!reg) return "CstMatrix";
  if (reg == &a0) return "a0";
  static const char* temp_names[MAX_TEMPS] = {"r0", "r1", "r2", "r3", "r4",  "r5",
                                              "r6", "r7", "r8", "r9", "r10", "r11"};
  for (int i = 0; i < MAX_TEMPS; ++i)
    if (reg == &temps[i]) return temp_names[i];
  const struct { const CVector4* r; const char* name; } named[] = {
      {&iPos, "iPos"},         {&iNorm, "iNorm"},       {&iNorm2, "iNorm2"},
      {&iTexCoo, "iTexCoo"},   {&iTexCoo2, "iTexCoo2"}, {&iDiffuse, "iDiffuse"},
      {&iSpecular, "iSpecular"}, {&iWeights, "iWeights"}, {&iWIndices, "iWIndices"},
      {&oPos, "oPos"},         {&oNorm, "oNorm"},       {&oTexCoo, "oTexCoo"},
      {&oTexCoo2, "oTexCoo2"}, {&oDiffuse, "oDiffuse"}, {&oSpecular, "oSpecular"}};
  for (const auto& n : named)
    if (reg == n.r) return n.name;
  return "Cst";
}
