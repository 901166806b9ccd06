// The built-in shader library: shadow-map lookups, texture-space lookups and
// the colour polynomial appended to the pixel functions on demand, and the
// skinning and tangent-frame calls of the position section expanded in place.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "render/shader/backend.h"
#include "render/shader/emulator_program.h"
#include "render/shader/vertexprogram.h"

namespace {

// Library texts in the effect language. "$S" is replaced by the sampler
// argument of the call (it also names the functions), "$T" by the texel-size
// argument of the bilinear lookup. The bounds tests name the component they
// zero outside the view (an unselected result makes them write nothing).

const char kSimpleShadow[] =
    "float libcalcsimpleshadow$S(vec4 pos,float zval)\n{\n\ttmp = sample($S,pos.xy);\n"
    "\ttmp = RGBToValue(tmp);\n\ttmp.r = zval - tmp.x;\n\ttmp.x = cmp(tmp.r,0.0,1.0);\n"
    "\ttmp.x = BoundsViewIntegrate(pos);\n\ttmp.x;\n};\n";

const char kBilinearShadow[] =
    "float libcalcshadow$S(vec3 pos,float zval)\n{\n\ttmp = sample($S,pos.xy);\n"
    "\ttmp = RGBToValue(tmp);\n\ttmp.r = zval - tmp.x;\n\ttmp.x = cmp(tmp.r,0.0,1.0);\n"
    "\ttmp.x = BoundsViewIntegrate(pos);\n\ttmp.x;\n};\n"
    "float libsinglebilinear$S(vec3 poz,float zval)\n{\n"
    "\tst = poz.xy * $T.xx;\n\tcell = floor(st);\n\tfr = st - cell;\n"
    "\tcorner = poz;\n\tcorner.xy = cell * $T.yy;\n\ts00 = libcalcshadow$S(corner,zval);\n"
    "\tcorner.x = cell.x + 1.0;\n\tcorner.x = corner.x * $T.y;\n\ts10 = libcalcshadow$S(corner,zval);\n"
    "\tcorner.y = cell.y + 1.0;\n\tcorner.y = corner.y * $T.y;\n\ts11 = libcalcshadow$S(corner,zval);\n"
    "\tcorner.x = cell.x * $T.y;\n\ts01 = libcalcshadow$S(corner,zval);\n"
    "\ttop = s10 - s00;\n\ttop = top * fr.x;\n\ttop = top + s00;\n"
    "\tbottom = s11 - s01;\n\tbottom = bottom * fr.x;\n\tbottom = bottom + s01;\n"
    "\tres = bottom - top;\n\tres = res * fr.y;\n\tres = res + top;\n\tres;\n};\n"
    "float libshadowbilinear$S(vec4 poz,float zval)\n{\n"
    "\tstep = 2.0 * $T.y;\n\tp = poz.xyz;\n\tsum = libsinglebilinear$S(p,zval);\n"
    "\tp.x = poz.x + step.x;\n\tsum2 = libsinglebilinear$S(p,zval);\n\tsum = sum + sum2;\n"
    "\tp.y = poz.y + step.x;\n\tsum2 = libsinglebilinear$S(p,zval);\n\tsum = sum + sum2;\n"
    "\tp.x = poz.x;\n\tsum2 = libsinglebilinear$S(p,zval);\n\tsum = sum + sum2;\n"
    "\tsum = sum * 0.25;\n\tsum;\n};\n";

const char kSoftShadow[] =
    "float libsoftcalcshadow$S(vec4 pos,float zval)\n{\n\ttmp = sample($S,pos.xy);\n"
    "\ttmp = RGBToValue(tmp);\n\ttmp.r = zval - tmp.x;\n\ttmp.x = cmp(tmp.r,psone,pszero);\n"
    "\ttmp.x = BoundsViewAffect(pos);\n\ttmp.x;\n};\n"
    "float libsoftcalcshadowdist$S(vec4 pos)\n{\n\ttmp = sample($S,pos.xy);\n"
    "\ttmp = RGBToValue(tmp);\n\ttmp.x;\n};\n"
    "float libsoftcalcshadowpoint$S(vec4 pos,float zval,float dc)\n{\n"
    "\tq = pos;\n\tq.x = pos.x + dc;\n\tq.y = pos.y + dc;\n\tsum = libsoftcalcshadow$S(q,zval);\n"
    "\tq.x = pos.x - dc;\n\tv = libsoftcalcshadow$S(q,zval);\n\tsum = sum + v;\n"
    "\tq.y = pos.y - dc;\n\tv = libsoftcalcshadow$S(q,zval);\n\tsum = sum + v;\n"
    "\tq.x = pos.x + dc;\n\tv = libsoftcalcshadow$S(q,zval);\n\tsum = sum + v;\n\tsum;\n};\n"
    "float libcalcshadowsoft$S(vec4 pos,float zval)\n{\n"
    "\tdepth = libsoftcalcshadowdist$S(pos);\n\td = zval - depth.x;\n"
    "\tcentre = cmp(d,psone,pszero);\n\tcentre.x = BoundsViewAffect(pos);\n"
    "\td = d * 100.0;\n\td = cmp(d,d,1.0);\n\tw = pos.w * d;\n"
    "\tr1 = 0.001 * w;\n\tring = libsoftcalcshadowpoint$S(pos,zval,r1);\n\tsum = centre + ring;\n"
    "\tr2 = 0.0045 * w;\n\tring = libsoftcalcshadowpoint$S(pos,zval,r2);\n\tring = ring * 2.0;\n"
    "\tsum = sum + ring;\n\tsum = sum * 0.0769231;\n\tres = 1.0 - sum;\n\tres;\n};\n";

const char kSoftShadowExtended[] =
    "float libsoftcalcshadowX$S(vec4 pos,float zval)\n{\n\ttmp = sample($S,pos.xy);\n"
    "\ttmp = RGBToValue(tmp);\n\ttmp.r = zval - tmp.x;\n\ttmp.x = cmp(tmp.r,psone,pszero);\n"
    "\ttmp.x = BoundsViewAffect(pos);\n\ttmp.x;\n};\n"
    "float libsoftcalcshadowdistX$S(vec4 pos)\n{\n\ttmp = sample($S,pos.xy);\n"
    "\ttmp = RGBToValue(tmp);\n\ttmp.x;\n};\n"
    "float libsoftcalcshadowpointX$S(vec4 pos,float zval,float dc,float zz)\n{\n"
    "\tq = pos;\n\tq.x = pos.x + dc;\n\tq.y = pos.y + dc;\n\tz0 = libsoftcalcshadowdistX$S(q);\n"
    "\tq.x = pos.x - dc;\n\tz1 = libsoftcalcshadowdistX$S(q);\n"
    "\tq.y = pos.y - dc;\n\tz2 = libsoftcalcshadowdistX$S(q);\n"
    "\tq.x = pos.x + dc;\n\tz3 = libsoftcalcshadowdistX$S(q);\n"
    "\tt = zval - z0.x;\n\tn = cmp(t,1.0,0.0);\n\tn.x = BoundsViewAffect(pos);\n"
    "\tt = zval - z1.x;\n\tv = cmp(t,1.0,0.0);\n\tv.x = BoundsViewAffect(pos);\n\tn = n + v;\n"
    "\tt = zval - z2.x;\n\tv = cmp(t,1.0,0.0);\n\tv.x = BoundsViewAffect(pos);\n\tn = n + v;\n"
    "\tt = zval - z3.x;\n\tv = cmp(t,1.0,0.0);\n\tv.x = BoundsViewAffect(pos);\n\tn = n + v;\n"
    "\tavg = z0 + z1;\n\tavg = avg + z2;\n\tavg = avg + z3;\n\tavg = avg * 0.25;\n"
    "\tt = zval - avg.x;\n\tlit = cmp(t,psone,pszero);\n"
    "\tkeep = sge(lit,0.1);\n\tforce = sge(zz,0.5);\n\tkeep = max(keep,force);\n"
    "\tinside = sge(pos.x,0.05);\n\tkeep = keep * inside;\n\tinside = slt(pos.x,0.95);\n"
    "\tkeep = keep * inside;\n\tinside = sge(pos.y,0.05);\n\tkeep = keep * inside;\n"
    "\tinside = slt(pos.y,0.95);\n\tkeep = keep * inside;\n\tn = n * keep;\n\tn;\n};\n"
    "float libsoftcalcshadowpointXB$S(vec4 pos,float zval,float dc,float zz)\n{\n"
    "\tq = pos;\n\tq.x = pos.x + dc;\n\tz0 = libsoftcalcshadowdistX$S(q);\n"
    "\tq.x = pos.x - dc;\n\tz1 = libsoftcalcshadowdistX$S(q);\n"
    "\tq.x = pos.x;\n\tq.y = pos.y + dc;\n\tz2 = libsoftcalcshadowdistX$S(q);\n"
    "\tq.y = pos.y - dc;\n\tz3 = libsoftcalcshadowdistX$S(q);\n"
    "\tt = zval - z0.x;\n\tn = cmp(t,1.0,0.0);\n\tn.x = BoundsViewAffect(pos);\n"
    "\tt = zval - z1.x;\n\tv = cmp(t,1.0,0.0);\n\tv.x = BoundsViewAffect(pos);\n\tn = n + v;\n"
    "\tt = zval - z2.x;\n\tv = cmp(t,1.0,0.0);\n\tv.x = BoundsViewAffect(pos);\n\tn = n + v;\n"
    "\tt = zval - z3.x;\n\tv = cmp(t,1.0,0.0);\n\tv.x = BoundsViewAffect(pos);\n\tn = n + v;\n"
    "\tavg = z0 + z1;\n\tavg = avg + z2;\n\tavg = avg + z3;\n\tavg = avg * 0.25;\n"
    "\tt = zval - avg.x;\n\tlit = cmp(t,psone,pszero);\n\tlit.x = BoundsViewAffect(pos);\n"
    "\tkeep = sge(lit,0.1);\n\tforce = sge(zz,0.5);\n\tkeep = max(keep,force);\n"
    "\tinside = sge(pos.x,0.05);\n\tkeep = keep * inside;\n\tinside = slt(pos.x,0.95);\n"
    "\tkeep = keep * inside;\n\tinside = sge(pos.y,0.05);\n\tkeep = keep * inside;\n"
    "\tinside = slt(pos.y,0.95);\n\tkeep = keep * inside;\n\tn = n * keep;\n\tn;\n};\n"
    "float libcalcshadowsoftX$S(vec4 pos,float zval,float blur)\n{\n"
    "\tdepth = libsoftcalcshadowdistX$S(pos);\n\td = zval - depth.x;\n"
    "\tc = cmp(d,psone,pszero);\n\tc.x = BoundsViewAffect(pos);\n\tsum = c * 3.0;\n"
    "\tspread = 2000.0 * d;\n\tspread.x = BoundsViewAffect(pos);\n"
    "\tspread = cmp(spread,spread,1.0);\n\tz = zval * zval;\n\tz = z * blur;\n\tz = z * spread;\n"
    "\tr = 0.0005 * z;\n\tring = libsoftcalcshadowpointX$S(pos,zval,r,c);\n\tring = ring * 4.0;\n"
    "\tsum = sum + ring;\n"
    "\tr = 0.0009 * z;\n\tring = libsoftcalcshadowpointXB$S(pos,zval,r,c);\n\tsum = sum + ring;\n"
    "\tr = 0.0011 * z;\n\tring = libsoftcalcshadowpointX$S(pos,zval,r,c);\n\tsum = sum + ring;\n"
    "\tr = 0.0013 * z;\n\tring = libsoftcalcshadowpointX$S(pos,zval,r,c);\n\tsum = sum + ring;\n"
    "\tr = 0.0017 * z;\n\tring = libsoftcalcshadowpointXB$S(pos,zval,r,c);\n\tring = ring * 1.5;\n"
    "\tsum = sum + ring;\n"
    "\tr = 0.002 * z;\n\tring = libsoftcalcshadowpointX$S(pos,zval,r,c);\n\tring = ring * 2.0;\n"
    "\tsum = sum + ring;\n\tsum = sum * 0.02222;\n\tres = 1.0 - sum;\n\tres;\n};\n";

const char kMouss[] =
    "vec3 libmouss$S(vec3 pos,vec2 deform,vec4 mouss,vec2 time)\n{\n"
    "\tcol = vec4(0.0,0.0,0.0,0.0);\n\tif(mouss.w>1.0){\n"
    "\ttmp.x = pos.x - mouss.x;\n\ttmp.z = pos.z - mouss.z;\n"
    "\tuv.x = tmp.x / mouss.w;\n\tuv.y = tmp.z / mouss.w;\n\tuv.xy = uv.xy * 0.5;\n\tuv.xy = uv.xy + 0.5;\n"
    "\td.xy = deform.xy * 0.01;\n\tuv.xy = uv.xy + d.xy;\n"
    "\tw.x = tmp.x + time.x;\n\tw.y = tmp.z + time.y;\n\tw.x = sin(w.x);\n\tw.y = sin(w.y);\n"
    "\tw.xy = w.xy * 0.01;\n\tuv.xy = uv.xy + w.xy;\n\tuv.xy = sat(uv.xy);\n"
    "\tcol = sample($S,uv.yx);\n\tcol.rgb = col.rgb * col.a;\n\t}\n\tcol.rgb;\n};\n";

const char kSimpleMouss[] =
    "vec3 libsimplemouss$S(vec3 pos,vec4 mouss)\n{\n"
    "\tcol = vec4(0.0,0.0,0.0,0.0);\n\tif(mouss.w>1.0){\n"
    "\ttmp.x = pos.x - mouss.x;\n\ttmp.z = pos.z - mouss.z;\n"
    "\tuv.x = tmp.x / mouss.w;\n\tuv.y = tmp.z / mouss.w;\n\tuv.xy = uv.xy * 0.5;\n\tuv.xy = uv.xy + 0.5;\n"
    "\tuv.xy = sat(uv.xy);\n\tcol = sample($S,uv.yx);\n\tcol.rgb = col.rgb * col.a;\n"
    "\t}\n\tcol.rgb;\n};\n";

// Horner form of x^4 + k.x x^3 + k.y x^2 + k.z x + k.w, per channel.
const char kPolynomial[] =
    "vec3 libpolynomial(vec3 col,vec4 koef)\n{\n"
    "\tp.rgb = col.rgb + koef.xxx;\n\tp.rgb = p.rgb * col.rgb;\n\tp.rgb = p.rgb + koef.yyy;\n"
    "\tp.rgb = p.rgb * col.rgb;\n\tp.rgb = p.rgb + koef.zzz;\n\tp.rgb = p.rgb * col.rgb;\n"
    "\tp.rgb = p.rgb + koef.www;\n\tp.rgb;\n};\n";

struct LibraryCall {
  const char* name;
  int arguments;
  const char* text;
  int flags;  // first of the inner_function_flags this family uses
  bool per_sampler;
};

// Insertion flags, in the order of the flag block: simple shadow, bilinear,
// polynomial, simple mouss, mouss, extended soft, soft.
const LibraryCall kLibrary[] = {
    {"ShadowMappingSoftExtended", 4, kSoftShadowExtended, 65, true},
    {"ShadowMappingSoft", 3, kSoftShadow, 81, true},
    {"ShadowMappingBilinear", 4, kBilinearShadow, 16, true},
    {"TextureSpaceSimple", 3, kSimpleMouss, 33, true},
    {"TextureSpace", 5, kMouss, 49, true},
    {"ShadowMappingSimple", 3, kSimpleShadow, 0, true},
    {"Polynomial", 5, kPolynomial, 32, false},
};

// The template with "$S" and "$T" filled, sized from its parts.
std::string fill_library(const char* text, const char* sampler, const char* texel) {
  std::string out;
  out.reserve(std::strlen(text) + 64);
  for (const char* p = text; *p; ++p) {
    if (p[0] == '$' && p[1] == 'S') {
      out += sampler;
      ++p;
    } else if (p[0] == '$' && p[1] == 'T') {
      out += texel;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

char* append_text(char* text, const char* more) {
  std::size_t a = text ? std::strlen(text) : 0;
  std::size_t b = std::strlen(more);
  char* joined = static_cast<char*>(std::malloc(a + b + 1));
  if (a) std::memcpy(joined, text, a);
  std::memcpy(joined + a, more, b + 1);
  std::free(text);
  return joined;
}

}  // namespace

int multiple_argument_parse_virg(const char* arguments, char** out, int max) {
  if (!arguments || !arguments[0]) return 0;
  int count = 0;
  int depth = 0;
  const char* start = arguments;
  for (const char* p = arguments;; ++p) {
    if (*p == '(') ++depth;
    if (*p == ')') --depth;
    if ((*p == ',' && depth == 0) || *p == 0) {
      if (*p == 0 && p == start && count > 0) break;  // a final comma adds no piece
      std::size_t n = static_cast<std::size_t>(p - start);
      if (n > 256) return count;
      if (count >= max) return -1;
      char* slot = newString();
      if (!slot || n >= STR_POOL_SLOT_SIZE) return -1;
      std::memcpy(slot, start, n);
      slot[n] = 0;
      out[count++] = slot;
      if (*p == 0) break;
      start = p + 1;
    }
  }
  return count;
}

const char* suppressparameters(const char* text) {
  static thread_local char buffer[1024];
  qor::str_copy(buffer, text);
  if (char* open = std::strchr(buffer, '(')) {
    open[1] = 0;
    qor::str_append(buffer, "...)");
  }
  return buffer;
}

void CVertexProgram::parse_inner_func(const char* text, char*& functions) {
  int pos = 0;
  while (char* word = str_parse(text, &pos)) {
    char statement[STR_TOKEN_MAX + 1];
    qor::str_copy(statement, word);
    for (const LibraryCall& call : kLibrary) {
      const char* at = std::strstr(statement, call.name);
      if (!at) continue;
      begin_statement();
      char inner[STR_TOKEN_MAX + 1];
      qor::str_copy(inner, str_return_parentheses(at));
      char* args[8];
      int n = multiple_argument_parse_virg(inner, args, 8);
      if (n != call.arguments) break;
      int sampler = 0;
      std::sscanf(args[0], "%d", &sampler);
      // The flags hold one entry per sampler 0 to 15.
      if (call.per_sampler && (sampler < 0 || sampler > 15)) {
        syntax_error(statement, "sampler number out of range");
        break;
      }
      int32_t& flag = inner_function_flags[call.flags + (call.per_sampler ? sampler : 0)];
      if (flag) break;
      std::string filled = fill_library(call.text, args[0], n >= 4 ? args[3] : "");
      int start = 0;
      char* normalised = str_get_scriptfns(filled.c_str(), &start);
      if (!normalised) {
        syntax_error(statement, "library function");
        break;
      }
      functions = append_text(functions, normalised);
      std::free(normalised);
      flag = 1;
      break;
    }
  }
}

namespace {

struct PositionCall {
  const char* names[2];
  const char* format;  // D = destination, A and B the arguments
};

const PositionCall kPositionCalls[] = {
    {{"VectorTangentSpace", nullptr},
     "\t\tA = tgt(vec4(0,-1,0,0),D);\n\t\tA = normalise(A);\n\t\tB = D ^ A;\n"},
    {{"weighted_normal_calculate_partial", "WeightedNormalCalculatePartial"},
     "\t\tD = iWeights.xxxx*A*3B[iWIndices.x]  + iWeights.yyyy*A*3B[iWIndices.y];\n"},
    {{"weighted_calculate_partial", "WeightedCalculatePartial"},
     "\t\tD = iWeights.xxxx*A*4B[iWIndices.x] + iWeights.yyyy*A*4B[iWIndices.y];\n"},
    {{"weighted_normal_calculate", "WeightedNormalCalculate"},
     "\t\tD = iWeights.xxxx*A*3B[iWIndices.x]  + iWeights.yyyy*A*3B[iWIndices.y];\n"
     "\t\ttmp = iWeights.zzzz*A*3B[iWIndices.z]  + iWeights.wwww*A*3B[iWIndices.w];\n"
     "\t\tD+ = tmp;\n"},
    {{"weighted_calculate", "WeightedCalculate"},
     "\t\tD = iWeights.xxxx*A*4B[iWIndices.x] + iWeights.yyyy*A*4B[iWIndices.y];\n"
     "\t\ttmp = iWeights.zzzz*A*4B[iWIndices.z] + iWeights.wwww*A*4B[iWIndices.w];\n"
     "\t\tD += tmp;\n"},
};

std::string fill_position(const char* format, const char* d, const char* a, const char* b) {
  std::string out;
  for (const char* p = format; *p; ++p) {
    if (*p == 'D' && (p == format || p[-1] == '\t' || p[-1] == ' ' || p[-1] == ','))
      out += d;
    else if (*p == 'A' && (p[-1] == '\t' || p[-1] == '*' || p[-1] == '(' || p[-1] == ' '))
      out += a;
    else if (*p == 'B' && (p[-1] == '3' || p[-1] == '4' || p[-1] == ' ' || p[-1] == '\t'))
      out += b;
    else
      out += *p;
  }
  return out;
}

}  // namespace

void CVertexProgram::parse_inner_func_position(char*& text) {
  if (!text) return;
  std::string rewritten;
  rewritten.reserve(std::strlen(text) + 64);
  bool changed = false;
  int pos = 0;
  while (char* word = str_parse(text, &pos)) {
    char statement[STR_TOKEN_MAX + 1];
    qor::str_copy(statement, word);
    const PositionCall* found = nullptr;
    const char* at = nullptr;
    for (const PositionCall& c : kPositionCalls) {
      for (const char* name : c.names)
        if (name && (at = std::strstr(statement, name))) break;
      if (at) {
        found = &c;
        break;
      }
    }
    if (!found) {
      rewritten += statement;
      rewritten += '\n';
      continue;
    }
    changed = true;
    begin_statement();
    char inner[STR_TOKEN_MAX + 1];
    qor::str_copy(inner, str_return_parentheses(at));
    char* args[3];
    if (multiple_argument_parse_virg(inner, args, 3) != 2) continue;
    char d[STR_TOKEN_MAX + 1];
    qor::str_copy(d, statement);
    d[std::strcspn(d, "=")] = 0;
    std::string filled = fill_position(found->format, d, args[0], args[1]);
    int start = 0;
    char* normalised = str_get_scriptfns(filled.c_str(), &start);
    if (!normalised) {
      syntax_error(statement, "position call");
      continue;
    }
    rewritten += normalised;
    std::free(normalised);
  }
  if (!changed) return;
  std::free(text);
  text = strdup(rewritten.c_str());
}

// Reads function definitions from *pos up to the next section tag: lines
// without blanks, joined, then through compound-assignment splitting and
// conditional rewriting. Null when a closing brace line lacks its ';' or a
// line is longer than a statement.
char* CVertexProgram::str_get_scriptfns(const char* text, int* pos) {
  std::string buffer;
  const char* p = text + *pos;
  buffer.reserve(std::strlen(p) + 1);
  int depth = 0;
  bool first = true;
  while (*p) {
    const char* start = p;
    while (*p && *p != '\n' && *p != '\r' && *p != ';') ++p;
    if (*p == ';') ++p;
    std::size_t n = static_cast<std::size_t>(p - start);
    if (n > 256) {
      syntax_error(getfnname(text, static_cast<int>(start - text)), "line too long");
      return nullptr;
    }
    char line[STR_TOKEN_MAX + 2];
    std::memcpy(line, start, n);
    line[n] = 0;
    if (*p == '\n' || *p == '\r') ++p;
    bool opens = std::strchr(line, '{') != nullptr;
    bool closes = std::strchr(line, '}') != nullptr;
    // The function being read names the line of a later semicolon error;
    // an error already recorded keeps its own text.
    bool clean = !error_syntax && !error_modifiers && !error_unknown && !error_parameters;
    if (opens && (first || depth == 0) && clean)
      qor::str_copy(error_text, getfnname(text, static_cast<int>(start - text)));
    first = false;
    if (opens) ++depth;
    if (closes) {
      --depth;
      if (depth == 0 && !std::strchr(line, ';')) return nullptr;
    }
    str_clean(line);
    if (line[0] == '[') {
      p = start;
      break;
    }
    buffer += line;
  }
  *pos = static_cast<int>(p - text);
  char* added = str_parse_addsub(buffer.c_str());
  if (!added) return nullptr;
  char* rewritten = str_if_else_virg_treatment(added);
  std::free(added);
  return rewritten;
}
