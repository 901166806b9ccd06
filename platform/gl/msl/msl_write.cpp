#include "platform/gl/msl/msl_internal.h"
#include "platform/gl/msl/msl_to_glsl.h"

namespace msl {

namespace {

const char* kPrelude =
    "float qor_saturate(float x) { return clamp(x, 0.0, 1.0); }\n"
    "vec2 qor_saturate(vec2 x) { return clamp(x, 0.0, 1.0); }\n"
    "vec3 qor_saturate(vec3 x) { return clamp(x, 0.0, 1.0); }\n"
    "vec4 qor_saturate(vec4 x) { return clamp(x, 0.0, 1.0); }\n"
    "float qor_fmod(float x, float y) { return x - y * trunc(x / y); }\n"
    "vec2 qor_fmod(vec2 x, vec2 y) { return x - y * trunc(x / y); }\n"
    "vec3 qor_fmod(vec3 x, vec3 y) { return x - y * trunc(x / y); }\n"
    "vec4 qor_fmod(vec4 x, vec4 y) { return x - y * trunc(x / y); }\n";

void write_record(std::string& o, const Record& r) {
  o += "struct " + r.name + " {\n";
  for (const Field& f : r.fields) {
    o += "  " + f.type + " " + glsl_name(f.name);
    if (f.array) o += "[" + std::to_string(f.array) + "]";
    o += ";\n";
  }
  o += "};\n";
}

void write_block(std::string& o, const Record& r, const char* block, int binding,
                 const std::string& instance) {
  o += "layout(std140, binding = " + std::to_string(binding) + ") uniform " + block + " {\n";
  for (const Field& f : r.fields) {
    o += "  " + f.type + " " + glsl_name(f.name);
    if (f.array) o += "[" + std::to_string(f.array) + "]";
    o += ";\n";
  }
  o += "} " + instance + ";\n";
}

}  // namespace

int float_count(const std::string& type) {
  int n = float_components_of_glsl(type);
  return n;
}

namespace {

// Reads a packed vertex record from a float array at `base`.
bool write_fetch(std::string& o, const Record& r, const char* fn, const char* buffer,
                 int binding) {
  o += "layout(std430, binding = " + std::to_string(binding) + ") readonly buffer qor_" +
       buffer + "_block { float " + buffer + "[]; };\n";
  int stride = 0;
  for (const Field& f : r.fields) {
    int n = float_count(f.type);
    if (n == 0 || f.array) return false;
    stride += n;
  }
  o += r.name + " " + fn + "(int i) {\n  int b = i * " + std::to_string(stride) + ";\n  " + r.name + " r;\n";
  int at = 0;
  for (const Field& f : r.fields) {
    int n = float_count(f.type);
    o += "  r." + glsl_name(f.name) + " = " + (n == 1 ? "float" : f.type) + "(";
    for (int k = 0; k < n; k++) {
      o += std::string(k ? ", " : "") + buffer + "[b + " + std::to_string(at + k) + "]";
    }
    o += ");\n";
    at += n;
  }
  o += "  return r;\n}\n";
  return true;
}

void write_lines(std::string& o, const std::vector<std::string>& lines, int indent) {
  for (const std::string& l : lines) {
    if (l.empty()) continue;
    if (l[0] == '}') indent--;
    if (l[0] == '#') o += l + "\n";
    else o += std::string(indent > 0 ? indent * 2 : 0, ' ') + l + "\n";
    if (l[0] == '{') indent++;
  }
}

void write_textures(std::string& o, const Stage& st) {
  int base = st.vertex ? MSL_VERTEX_TEXTURE_UNIT : 0;
  for (const Texture& t : st.textures)
    for (int k = 0; k < 2; k++)
      o += "layout(binding = " + std::to_string(base + 2 * t.index + k) + ") uniform sampler2D " +
           Converter::texture_uniform(t.name, k) + ";\n";
}

// The varyings: every interpolator field but the position and point size.
std::vector<const Field*> varyings(const Record& r) {
  std::vector<const Field*> v;
  for (const Field& f : r.fields)
    if (f.attribute.empty()) v.push_back(&f);
  return v;
}

void write_common(std::string& o, const Effect& fx, const Stage& st) {
  o += "#version 450 core\n";
  o += kPrelude;
  for (const auto& [name, r] : fx.records)
    if (!starts_with(name, "qor_constants")) write_record(o, r);
  for (const std::string& c : fx.fixed_constants) o += c + "\n";
  const Record& block = st.vertex ? fx.constants_t : fx.constants_ps;
  if (!st.constants_instance.empty() && !block.fields.empty()) {
    if (st.vertex)
      write_block(o, fx.constants_t, "qor_constants_t", st.two_streams ? 2 : 1, st.constants_instance);
    else
      write_block(o, fx.constants_ps, "qor_constants_ps", 0, st.constants_instance);
  }
  write_textures(o, st);
  write_lines(o, st.globals, 0);
  write_lines(o, st.prototypes, 0);
  write_lines(o, st.functions, 0);
}

std::string entry_function(const Stage& st) {
  std::string o = st.returns + " qor_entry()\n{\n";
  write_lines(o, st.body, 1);
  if (st.class_form) {
    // The class form's body ends with "return o;" already
  }
  o += "}\n";
  return o;
}

}  // namespace

bool write_vertex(const Effect& fx, const Stage& st, std::string& o, std::string& error) {
  write_common(o, fx, st);
  const Record& in = fx.records.at(st.two_streams ? "VS_INPUT1" : "VS_INPUT");
  if (!write_fetch(o, in, "qor_fetch0", "qor_vertices0", 0)) {
    error = "vertex record with a field that is no float vector";
    return false;
  }
  if (st.two_streams && !write_fetch(o, fx.records.at("VS_INPUT2"), "qor_fetch1", "qor_vertices1", 1)) {
    error = "vertex record with a field that is no float vector";
    return false;
  }
  const Record& out = fx.records.at("VS_OUTPUT" + std::to_string(st.pass));
  std::vector<const Field*> v = varyings(out);
  for (size_t i = 0; i < v.size(); i++)
    o += "layout(location = " + std::to_string(i) + ") out " + v[i]->type + " qor_out_" + v[i]->name + ";\n";
  o += entry_function(st);
  o += "void main()\n{\n";
  o += "  indexed = qor_fetch0(gl_VertexID);\n";
  if (st.two_streams) o += "  indexed2 = qor_fetch1(gl_VertexID);\n";
  write_lines(o, st.init, 1);
  o += "  " + st.returns + " r = qor_entry();\n";
  for (const Field& f : out.fields) {
    if (f.attribute == "position") o += "  gl_Position = r." + f.name + ";\n";
    else if (f.attribute == "point_size") o += "  gl_PointSize = r." + f.name + ";\n";
    else if (!f.attribute.empty()) {
      error = "unknown attribute [[" + f.attribute + "]] in " + out.name;
      return false;
    }
  }
  for (const Field* f : v) o += "  qor_out_" + f->name + " = r." + glsl_name(f->name) + ";\n";
  o += "}\n";
  return true;
}

bool write_fragment(const Effect& fx, const Stage& st, std::string& o, std::string& error) {
  write_common(o, fx, st);
  const Record& in = fx.records.at("VS_OUTPUT" + std::to_string(st.pass));
  std::vector<const Field*> v = varyings(in);
  for (size_t i = 0; i < v.size(); i++)
    o += "layout(location = " + std::to_string(i) + ") in " + v[i]->type + " qor_out_" + v[i]->name + ";\n";
  o += "layout(location = 0) out vec4 qor_colour;\n";
  if (!st.class_form) o += in.name + " pixel;\n";
  o += entry_function(st);
  o += "void main()\n{\n";
  for (const Field& f : in.fields) {
    if (f.attribute == "position") o += "  pixel." + f.name + " = gl_FragCoord;\n";
    else if (f.attribute == "point_size") o += "  pixel." + f.name + " = 1.0;\n";
    else if (!f.attribute.empty()) {
      error = "unknown attribute [[" + f.attribute + "]] in " + in.name;
      return false;
    }
  }
  for (const Field* f : v) o += "  pixel." + glsl_name(f->name) + " = qor_out_" + f->name + ";\n";
  write_lines(o, st.init, 1);
  const Record& ps = fx.records.at("PS_OUTPUT");
  if (st.returns == "vec4") {
    o += "  qor_colour = qor_entry();\n";
  } else {
    o += "  PS_OUTPUT r = qor_entry();\n";
    for (const Field& f : ps.fields) {
      if (f.attribute == "color(0)") o += "  qor_colour = r." + f.name + ";\n";
      else if (f.attribute == "depth(less)" || f.attribute == "depth(any)")
        o += "  gl_FragDepth = r." + f.name + ";\n";
      else {
        error = "unknown output [[" + f.attribute + "]]";
        return false;
      }
    }
  }
  o += "}\n";
  return true;
}

}  // namespace msl
