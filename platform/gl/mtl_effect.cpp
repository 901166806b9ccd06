// Effects: the Metal text of all passes converted to GLSL and compiled once,
// the constant areas that the named parameters are written into, and the
// pipeline states per pass and key.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/textbuf.h"
#include "platform/gl/metal_renderer.h"
#include "platform/gl/msl/msl_memo.h"

namespace {

GLuint compile(GLenum kind, const std::string& text, std::string& log) {
  GLuint s = glCreateShader(kind);
  const char* src = text.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    glGetShaderInfoLog(s, sizeof buffer, nullptr, buffer);
    log = buffer;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint link(const MSLPass& pass, std::string& log) {
  GLuint vs = compile(GL_VERTEX_SHADER, pass.vertex, log);
  if (!vs) return 0;
  GLuint fs = compile(GL_FRAGMENT_SHADER, pass.fragment, log);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    glGetProgramInfoLog(p, sizeof buffer, nullptr, buffer);
    log = buffer;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

int floats_per_element(int type) {
  int base = type & 0xFFFF;
  return base == 1 ? 16 : (base == 2 || base == 3) ? 4 : 0;
}

int element_count(int type) {
  int n = (type >> 16) & 0xFFFF;
  return n == 0 ? 1 : n;
}

}  // namespace

bool MTLEffect::init(MTLProgram* program, bool link_on_first_draw, char* error, int error_size) {
  pipelineStates.clear();
  for (int16_t*& p : pipelines) {
    delete[] p;
    p = nullptr;
  }
  int n = program->pass_count;
  if (n < 1 || n > MTL_MAX_PASSES) {
    qor::str_format(error, error_size, "effect with %d passes", n);
    return false;
  }
  link_failed = false;
  waits = link_on_first_draw;
  if (!waits && !build(program, error, error_size)) return false;
  npass = n;
  pxsh = true;
  return true;
}

// The conversion of every pass, their vertex records and linked programs;
// false with the converter's or the compiler's log in error.
bool MTLEffect::build(const MTLProgram* program, char* error, int error_size) {
  const int n = program->pass_count;
  MSLConversion conversion;
  std::string log;
  if (!msl_to_glsl_memo(program->metal_text, n, conversion)) {
    log = conversion.error;
    if (conversion.error_line)
      log = "line " + std::to_string(conversion.error_line) + ": " + log;
  } else {
    for (int i = 0; i < n; i++) {
      programs[i] = link(conversion.passes[i], log);
      if (!programs[i]) break;
      input[i] = MTLProgramLayout(conversion.passes[i]);
    }
  }
  if (!log.empty()) {
    qor::str_copy(error, error_size, log.c_str());
    for (GLuint& p : programs) {
      if (p) glDeleteProgram(p);
      p = 0;
    }
    return false;
  }
  return true;
}

bool MTLEffect::link_waiting(char* error, int error_size) {
  if (link_failed) return false;
  if (!waits) return true;
  waits = false;
  if (!vp || !build(vp, error, error_size)) {
    link_failed = true;
    return false;
  }
  return true;
}

void MTLEffect::associate(MTLProgram* program) {
  vp = program;
  layout.clear();
  int offset = 0;
  for (int i = 0; i < program->constant_count; i++) {
    const char* name = program->constant_names ? program->constant_names[i] : nullptr;
    if (!name || !name[0]) continue;
    if (program->constant_values && program->constant_values[i]) continue;
    int type = program->constant_types ? program->constant_types[i] : 0;
    MTLConstant c{name, offset, element_count(type), floats_per_element(type)};
    layout.push_back(c);
    offset += c.count * c.floats;
  }
  sizeVertexParameters = uint32_t(offset) * 4;
  sizeFragmentParameters = program->ps_vector_count > 0 ? 16u * uint32_t(program->ps_vector_count) : 0;
  _vertexOffset.assign(offset, 0.0f);
  _fragmentOffset.assign(sizeFragmentParameters / 4, 0.0f);
}

// The record's vertex constant, looked up by name once and cached in its
// first reserved int (as the index in the layout).
const MTLConstant* MTLEffect::vertex_constant(ShaderParameter& p) {
  int cached = p.reserved[0];
  if (cached >= 0 && cached < int(layout.size()) && strcmp(layout[cached].name, p.name) == 0)
    return &layout[cached];
  for (size_t i = 0; i < layout.size(); i++)
    if (strncmp(layout[i].name, p.name, sizeof p.name) == 0) {
      p.reserved[0] = int(i);
      return &layout[i];
    }
  return nullptr;
}

void MTLEffect::setMatrix(ShaderParameter& p) {
  const MTLConstant* c = vertex_constant(p);
  if (c && c->floats == 16) memcpy(&_vertexOffset[c->offset], p.matrix, 16 * sizeof(float));
}

// Lists copy the elements written so far, never more than the declaration holds.
void MTLEffect::setMatrixList(ShaderParameter& p) {
  const MTLConstant* c = vertex_constant(p);
  if (!c || c->floats != 16) return;
  int n = p.highest_index + 1;
  if (n > c->count) n = c->count;
  if (n > MTL_ARRAY_ELEMENTS) n = MTL_ARRAY_ELEMENTS;
  if (n > 0) memcpy(&_vertexOffset[c->offset], p.matrix_array, size_t(n) * 16 * sizeof(float));
}

void MTLEffect::setVectorList(ShaderParameter& p) {
  const MTLConstant* c = vertex_constant(p);
  if (!c || c->floats != 4) return;
  int n = p.highest_index + 1;
  if (n > c->count) n = c->count;
  if (n > MTL_ARRAY_ELEMENTS) n = MTL_ARRAY_ELEMENTS;
  if (n > 0) memcpy(&_vertexOffset[c->offset], p.vector_array, size_t(n) * 4 * sizeof(float));
}

void MTLEffect::setVector(ShaderParameter& p) {
  int pixel = p.reserved[1];
  if (pixel < 0) {
    if (const MTLConstant* c = vertex_constant(p)) {
      if (c->floats == 4) memcpy(&_vertexOffset[c->offset], p.vector, 4 * sizeof(float));
      return;
    }
    if (_fragmentOffset.empty() || !vp || !vp->ps_vector_names) return;
    for (int i = 0; i < vp->ps_vector_count; i++)
      if (vp->ps_vector_names[i] && strncmp(vp->ps_vector_names[i], p.name, sizeof p.name) == 0) {
        pixel = i * 4;
        p.reserved[1] = pixel;
        break;
      }
    if (pixel < 0) return;
  }
  if (size_t(pixel) + 4 > _fragmentOffset.size()) return;
  pxsh = true;
  memcpy(&_fragmentOffset[pixel], p.vector, 4 * sizeof(float));
}

const MTLPipelineState& MTLEffect::pipeline(int pass, int key, const MTLPipelineDescriptor& d) {
  if (pass < 0 || pass >= npass) pass = 0;
  if (key < 0 || key >= MTL_PIPELINE_KEYS) key = 0;
  if (!pipelines[pass]) {
    pipelines[pass] = new int16_t[MTL_PIPELINE_KEYS];
    for (int i = 0; i < MTL_PIPELINE_KEYS; i++) pipelines[pass][i] = -1;
  }
  int16_t& index = pipelines[pass][key];
  if (index < 0) {
    index = int16_t(pipelineStates.size());
    pipelineStates.push_back({programs[pass], d});
  }
  return pipelineStates[index];
}

void MTLEffect::release() {
  for (GLuint& p : programs) {
    if (p) glDeleteProgram(p);
    p = 0;
  }
  for (int16_t*& p : pipelines) {
    delete[] p;
    p = nullptr;
  }
  pipelineStates.clear();
  waits = link_failed = false;
  npass = 0;
}

void METALRenderer::report_effect_failure(const MTLProgram* program) {
  fprintf(stderr, "Error lib\n%s\n%s\n", last_error, program && program->metal_text ? program->metal_text : "");
}

// A waiting effect is converted and linked at its first draw. A failure is
// reported once, as a failure at creation would have been; the effect then
// draws nothing.
MTLEffect* METALRenderer::linked_effect(MTLEffect* e) {
  if (!e || (!e->waits && !e->link_failed)) return e;
  if (e->link_failed) return nullptr;
  if (!e->link_waiting(last_error, sizeof last_error)) {
    report_effect_failure(e->vp);
    return nullptr;
  }
  return e;
}

int METALRenderer::createEffect(MTLProgram* program, bool link_on_first_draw) {
  if (!program) return -1;
  int slot = -1;
  for (int i = 0; i < MTL_EFFECT_SLOTS; i++)
    if (!tab_effectsstack[i]) {
      slot = i;
      break;
    }
  if (slot < 0) return -1;
  tab_effectsstack[slot] = 1;
  MTLEffect* e = new MTLEffect;
  if (!e->init(program, link_on_first_draw, last_error, sizeof last_error)) {
    report_effect_failure(program);
    delete e;
    tab_effectsstack[slot] = 0;
    return -1;
  }
  e->associate(program);
  effectsstack[slot] = e;
  return slot;
}

void METALRenderer::releaseEffect(int slot) {
  if (slot < 0 || slot >= MTL_EFFECT_SLOTS || !effectsstack[slot]) return;
  MTLEffect* e = effectsstack[slot];
  if (fx == e) {
    fx = nullptr;
    _pipelineState = nullptr;
    vbeffprev = nullptr;
  }
  for (const MTLPipelineState& ps : e->pipelineStates)
    glstate.forget_program(ps.program);
  e->release();
  delete e;
  effectsstack[slot] = nullptr;
  tab_effectsstack[slot] = 0;
}
