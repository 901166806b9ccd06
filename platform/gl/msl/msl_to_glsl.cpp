#include "platform/gl/msl/msl_to_glsl.h"

#include "platform/gl/msl/msl_internal.h"

using namespace msl;

bool msl_to_glsl(const char* metal_text, int pass_count, MSLConversion& out) {
  out.passes.clear();
  out.error.clear();
  out.error_line = 0;
  if (!metal_text || pass_count < 1) {
    out.error = "no Metal text or no pass";
    return false;
  }
  std::vector<Line> lines = split_lines(metal_text);
  Effect fx;
  std::vector<Stage> vs, ps;
  try {
    preprocess(lines);
    parse_effect(lines, pass_count, fx, vs, ps);
    out.passes.resize(pass_count);
    for (int p = 0; p < pass_count; p++) {
      std::string error;
      if (!write_vertex(fx, vs[p], out.passes[p].vertex, error) ||
          !write_fragment(fx, ps[p], out.passes[p].fragment, error)) {
        out.error = error;
        out.passes.clear();
        return false;
      }
      const Record& in = fx.records.at(vs[p].two_streams ? "VS_INPUT1" : "VS_INPUT");
      for (const Field& f : in.fields) out.passes[p].input.push_back({f.name, float_count(f.type)});
      out.passes[p].two_streams = vs[p].two_streams;
    }
  } catch (const Failure& f) {
    out.error = f.message;
    out.error_line = f.line;
    out.passes.clear();
    return false;
  }
  return true;
}
