// Script effects built from text: a string of the script or a file (one
// embedded in the scene package first, then the scene folder), installed
// in slot 0..63 of the acting scene. A text that does not translate leaves
// the slot empty, writes the translator's message alone to
// "shader_debug.log" in the data folder and keeps it, prefixed, in
// debug_str_shader_compilation; the script goes on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "render/shader/vertexprogram.h"
#include "scene/builtins/effect_builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/script_effects.h"
#include "script/runtime/hooks.h"
#include "script/runtime/registry.h"
#include "script/runtime/script_paths.h"

using builtins::DONE;
using builtins::FAILED;
using qor::registry_rows::as_int;

// Named, so that no helper meets another unit's in a unity batch.
namespace effect_rows {

constexpr int32_t CREATED = 1;
// An effect file larger than this is not read.
constexpr long kMaxEffectFile = 16L << 20;

bool slot_number(int n) { return n >= 0 && n < QOR_LIGHT_EFFECTS; }

// The vertex-format header a variant puts in front of the text; null for
// the variants that take the text as it is.
const char* format_header(int variant) {
  switch (variant) {
    case 0: return "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n";
    case 1: return "[VERTEXFORMAT]\n\tMORPH\n";
    case 2: return "[VERTEXFORMAT]\n\tXYZ NORMAL BLEND TEX0\n";
    case 55: return "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n";
    default: return nullptr;
  }
}

std::string wrapped(const std::string& text, int variant) {
  const char* header = format_header(variant);
  return header ? header + text : text;
}

// The message alone replaces the log's former content; without a data
// folder, or when the file cannot be opened, nothing is written there.
void write_debug_log(const char* message) {
  char path[SCRIPT_FOLDER_SIZE + 32];
  if (!ExecutablePath[0] || !qor::str_format(path, sizeof path, "%s/shader_debug.log", ExecutablePath)) return;
  if (FILE* f = std::fopen(path, "wb")) {
    std::fputs(message, f);
    std::fclose(f);
  }
}

void report_failure(const char* message) {
  write_debug_log(message);
  qor::str_format(debug_str_shader_compilation, sizeof debug_str_shader_compilation, "Can not compile shader: %s",
                  message);
  qor::log_text("effects", qor::LogLevel::Error, debug_str_shader_compilation);
}

// Translates the text into a fresh holder and installs it in slot n,
// releasing what the slot held first. Answers the holder, or null when the
// text did not translate (the slot is then empty, its name kept).
CVertexBuffer* install(QOR* q, int n, const std::string& text, int variant) {
  char name[sizeof q->LightEffectNames[n]];
  std::memcpy(name, q->LightEffectNames[n], sizeof name);
  ScriptEffectFree(q, n);
  std::memcpy(q->LightEffectNames[n], name, sizeof name);
  CVertexBuffer* vb = new CVertexBuffer;
  vb->FSRLevel0 = FSRSampleLevel0;
  vb->FSRLevel1 = FSRSampleLevel1;
  vb->BasicEffect();
  const char* message = vb->SetVertexProgram(text.c_str(), variant);
  if (!message) {
    vb->ResetVariablesVertexProgram();
    q->LightEffects[n] = vb;
    return vb;
  }
  // Translation messages are the caller's to free; the GPU failure is a
  // constant of the render API.
  const bool owned = vb->Program && !vb->Program->translated;
  report_failure(message);
  if (owned) std::free(const_cast<char*>(message));
  vb->Release();
  delete vb;
  return nullptr;
}

int32_t create_from_string(Variable* v, int variant) {
  QOR* q = builtins::ActingScene();
  const int n = v[0].value_int;
  const char* text = v[1].text;
  if (!q || !slot_number(n) || !text) return FAILED;
  if (install(q, n, wrapped(text, variant), variant)) qor::str_format(q->LightEffectNames[n], sizeof q->LightEffectNames[n], "ShaderString%d", n);
  return CREATED;
}

// The text of an effect file: embedded in the scene first, then in the
// scene folder. False when neither holds it.
bool read_effect_file(const QOR& q, const char* name, std::string* text, bool* from_disk) {
  if (const QORFile* f = q.LoadingInsideFile(name)) {
    text->assign(reinterpret_cast<const char*>(f->data), f->data ? size_t(f->size) : 0);
    text->resize(std::strlen(text->c_str()));
    *from_disk = false;
    return true;
  }
  char path[QOR_PATH_SIZE + 1024];
  if (!qor::path_join_confined(path, sizeof path, str_directory_qor, name)) return false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = size >= 0 && size <= kMaxEffectFile && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    text->assign(size_t(size), '\0');
    ok = std::fread(text->data(), 1, size_t(size), f) == size_t(size);
    text->resize(std::strlen(text->c_str()));
  }
  std::fclose(f);
  *from_disk = true;
  return ok;
}

int32_t create_from_file(Variable* v, int variant) {
  QOR* q = builtins::ActingScene();
  const int n = v[0].value_int;
  const char* name = v[1].text;
  if (!q || !slot_number(n) || !name) return FAILED;
  if (runtime_logging()) qor::log_text("effects", qor::LogLevel::Info, name);
  std::string text;
  bool from_disk = false;
  if (!read_effect_file(*q, name, &text, &from_disk)) {
    if (runtime_logging()) qor::log_text("effects", qor::LogLevel::Info, "effect file not found");
    return CREATED;
  }
  CVertexBuffer* vb = install(q, n, wrapped(text, variant), variant);
  if (!vb) return CREATED;
  qor::str_copy(q->LightEffectNames[n], name);
  if (from_disk) q->LightEffectFormats[n] = variant;
  if (vb->SharesProgram) last_shader_cloned++;
  return CREATED;
}

template <int Variant>
int32_t from_string(Variable* v) {
  return create_from_string(v, Variant);
}

template <int Variant>
int32_t from_file(Variable* v) {
  return create_from_file(v, Variant);
}

int32_t free_shader(Variable* v) { return ScriptEffectFree(builtins::ActingScene(), v[0].value_int) ? DONE : FAILED; }

int32_t free_all_shaders(Variable*) {
  ScriptEffectsFreeAll(builtins::ActingScene());
  return DONE;
}

int32_t cloned_number(Variable*) {
  const int32_t n = last_shader_cloned;
  last_shader_cloned = 0;
  return n;
}

int32_t auto_clone(Variable* v) {
  Render.EffectSharing = v[0].value_int == 1 ? 1 : 0;
  return DONE;
}

int32_t sample_bumpy(Variable* v) {
  SampleBumpy(v[0].value_float);
  return DONE;
}

int32_t sample_sharp(Variable* v) {
  FSRCASSampleSharp(v[0].value_float);
  return DONE;
}

int32_t fsr_shader(Variable* v) {
  if (v[0].value_int == 0) FSRSampleLevel0 = v[1].value_int;
  if (v[0].value_int == 1) FSRSampleLevel1 = v[1].value_int;
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"createShaderFromString", as_int<from_string<-1>>},
    {"createShaderFromStringNormal", as_int<from_string<0>>},
    {"createShaderFromStringMorph", as_int<from_string<1>>},
    {"createShaderFromStringTree", as_int<from_string<2>>},
    {"createShaderFromStringQuads", as_int<from_string<55>>},
    {"createShader", as_int<from_file<-1>>},
    {"createShaderNormal", as_int<from_file<0>>},
    {"createShaderMorph", as_int<from_file<1>>},
    {"createShaderTree", as_int<from_file<2>>},
    {"createShaderQuads", as_int<from_file<55>>},
    {"freeShader", as_int<free_shader>},
    {"freeAllShaders", as_int<free_all_shaders>},
    {"shaderSystemClonedNumber", as_int<cloned_number>},
    {"AutomaticallyCloneShaders", as_int<auto_clone>},
    {"ShaderSampleBumpy", as_int<sample_bumpy>},
    {"FSRShaderSharpness", as_int<sample_sharp>},
    {"FSRShader", as_int<fsr_shader>},
};

}  // namespace effect_rows

void EffectBuiltinsInstall() { qor::registry::bind_builtins(effect_rows::kRows); }
