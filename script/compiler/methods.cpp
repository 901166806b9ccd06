// Method statements: "Zero" and "Init" of vectors and pixels, the matrix
// builders, the pixel-map accesses and pseudo-function calls written as
// statements. The text is a tag letter, the method number + 128, ":", the
// encoded object reference and its argument list in parentheses.
#include <cstring>
#include <string>

#include "foundation/matrix.h"
#include "script/compiler/textexpr_internal.h"

namespace {

enum { MATRIX_FLOATS = 16, MATRIX_ARGS = 8, HASH_ARGS = 7 };

// The object reference and the argument list of a method text (after
// "T#:"): the reference ends at the first '(' that opens no index.
bool split_method(const std::string& t, std::string* object, std::string* args) {
  int depth = 0;
  for (size_t i = 3; i < t.size(); i++) {
    const char c = t[i];
    if (c == '(' && depth == 0 && t[i - 1] != ':') {
      *object = t.substr(3, i - 3);
      const int close = RSScript::poslenrs_str_char_prths(t.c_str(), static_cast<int>(i), static_cast<int>(t.size() - i));
      *args = close > static_cast<int>(i) ? t.substr(i + 1, static_cast<size_t>(close) - i - 1) : "";
      return true;
    }
    if (c == '(') depth++;
    else if (c == ')') depth--;
    if (RSScript::TEST_TOKEN(c)) i++;
  }
  return false;
}

// The write target of a vector, pixel or matrix method: the member after
// the one the reference names (its first float), field 0 for a plain one.
std::string first_float(const std::string& ref) {
  std::string r = ref;
  for (size_t i = 0; i + 1 < r.size(); i++) {
    if (RSScript::TEST_TOKEN(r[i])) {
      i++;
      continue;
    }
    if (r[i] == '~' && i >= 2) {
      const uint8_t b = static_cast<uint8_t>(r[i + 1]);
      if (b == 255) {
        r[i] = '@';
        r[i + 1] = static_cast<char>(128);
      } else {
        r[i + 1] = static_cast<char>(b + 1);
      }
      return r;
    }
    if (r[i] == '@' && i >= 2) {
      r[i + 1] = static_cast<char>(static_cast<uint8_t>(r[i + 1]) + 1);
      return r;
    }
  }
  r += '~';
  r += static_cast<char>(128);
  return r;
}

// A script matrix holds its floats column by column; the engine's matrix
// is row-major.
void to_engine(const float* s, CMatrix* m) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) m->m[4 * r + c] = s[4 * c + r];
}
void to_script(const CMatrix& m, float* s) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) s[4 * c + r] = m.m[4 * r + c];
}

CVector vec(const float* a) { return {a[0], a[1], a[2]}; }

// The matrix a method builds from the identity.
CMatrix build_matrix(Fonction* f, int method, const float* a, const std::string& target) {
  CMatrix m;
  m.Id();
  switch (method) {
    case 1: m.Rotation(a[0], a[1], a[2]); break;
    case 2: m.Translation(a[0], a[1], a[2]); break;
    case 3: m.Scaling(a[0], a[1], a[2]); break;
    case 4: m.Orientation_x(CVector{0, 0, 0}, vec(a)); break;
    case 5: m.Orientation_y(CVector{0, 0, 0}, vec(a)); break;
    case 6: m.Orientation_z(CVector{0, 0, 0}, vec(a)); break;
    case 7: m.RotationDegre(a[0], a[1], a[2]); break;
    case 8: m.Rotation(a[0], a[1], a[2]); m.Translation(a[3], a[4], a[5]); break;
    case 9: m.RotationDegre(a[0], a[1], a[2]); m.Translation(a[3], a[4], a[5]); break;
    case 10: m.Orientation_x(vec(a), vec(a + 3)); break;
    case 11: m.Orientation_y(vec(a), vec(a + 3)); break;
    case 12: m.Orientation_z(vec(a), vec(a + 3)); break;
    case 13: case 14: case 15: case 16: {
      float cur[MATRIX_FLOATS];
      CMatrix c;
      c.Id();
      to_script(c, cur);
      f->VariableFloatsRead(target.c_str(), cur, MATRIX_FLOATS);
      to_engine(cur, &c);
      CMatrix b = build_matrix(f, method == 13 ? 1 : method == 14 ? 7 : method == 15 ? 2 : 3, a, target);
      return c * b;
    }
    case 17: m.Reflection(a[0], a[1], a[2], a[3]); break;
    case 18: {
      CVector4 light;
      light.Init(a[0], a[1], a[2], a[3]);
      CPlane plane;
      plane.Init(a[4], a[5], a[6], a[7]);
      m.ShadowProjection(light, plane);
      break;
    }
    default: break;
  }
  return m;
}

}  // namespace

void ScriptMethodStatement(Fonction* f, const char* text) {
  if (!f || !text || !text[0] || !text[1]) return;
  const char tag = text[0];
  const int method = static_cast<uint8_t>(text[1]) - 128;
  if (tag == 'X') {
    f->DoXFunction(method, text + 2);
    return;
  }
  std::string object, args;
  const std::string t = text;
  if (t.size() < 4 || t[2] != ':' || !split_method(t, &object, &args)) return;
  switch (tag) {
    case 'H': {
      int32_t p[HASH_ARGS] = {};
      MethodesParametresFonction2(f, p, args.c_str(), HASH_ARGS);
      Variable* v = f->Translate(object.c_str());
      if (!v) return;
      if (method == 0) v->init_int = p[0];
      else if (method >= 1 && method <= 4 && script_hash_map) script_hash_map(v, p, method);
      return;
    }
    case 'L': case 'N': {
      float a[3] = {0, 0, 0};
      const int n = tag == 'L' ? 2 : 3;
      if (method == 1) MethodesParametresFonction(f, a, args.c_str(), n);
      f->AffectationFloats(first_float(object).c_str(), a, n);
      return;
    }
    case 'M': {
      float a[MATRIX_ARGS] = {};
      MethodesParametresFonction(f, a, args.c_str(), MATRIX_ARGS);
      const std::string target = first_float(object);
      float out[MATRIX_FLOATS];
      to_script(build_matrix(f, method, a, target), out);
      f->AffectationFloats(target.c_str(), out, MATRIX_FLOATS);
      return;
    }
    default:
      return;
  }
}

void ScriptVectorInit(Fonction* f, OperationScaned& s) {
  if (!f || !s.text2) return;
  const std::string t = s.text2;
  const size_t open = t.find('(');
  std::string object = t.substr(0, open);
  // Reference text before its argument list; an index group "(...)" after
  // ':' belongs to the reference.
  for (size_t i = 0; i < t.size(); i++) {
    if (RSScript::TEST_TOKEN(t[i])) {
      i++;
      continue;
    }
    if (t[i] == '(' && (i == 0 || t[i - 1] != ':')) {
      object = t.substr(0, i);
      break;
    }
    if (t[i] == '(') {
      const int close = RSScript::poslenrs_str_char_prths(t.c_str(), static_cast<int>(i), static_cast<int>(t.size() - i));
      if (close < 0) return;
      i = static_cast<size_t>(close);
    }
  }
  float a[3] = {0, 0, 0};
  int k = 0;
  for (OpNode* r = s.tree1; r && k < 3; r = r->index, k++) a[k] = f->FloatNodeRecursEvalueSymbolicExpression(r->second);
  if (!s.tree1 && object.size() < t.size()) {
    const size_t close = t.rfind(')');
    const std::string args = t.substr(object.size() + 1, close == std::string::npos ? std::string::npos : close - object.size() - 1);
    MethodesParametresFonction(f, a, args.c_str(), 3);
  }
  f->AffectationFloats(first_float(object).c_str(), a, 3);
}
