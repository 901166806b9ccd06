// The upscaler and sharpener in the HLSL output: the texts follow the Metal
// ones line for line, each pass's pixel program carries the filters it
// calls, and the effect file (every pass in one scope) compiles although
// passes repeat the texts.
// glslang's HLSL front end compiles every program (to SPIR-V, -V -D).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "render/shader/vertexprogram.h"
#include "tests/support/glslang_check.h"
#include "tests/support/support.h"

namespace {

constexpr unsigned kFsrHlslFlags = 0x2 | 0x800 | 0x1000 | 0x2000 | 0x40000 | 0x80000;

std::vector<std::string> fsr_hlsl_lines(const char* text) {
  std::vector<std::string> out;
  std::string s = text;
  for (size_t at = 0; at < s.size();) {
    size_t nl = s.find('\n', at);
    if (nl == std::string::npos) nl = s.size();
    out.push_back(s.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// The Metal line in its HLSL form: references become inout parameters, the
// textures Texture2D read at level 0 through smp, the state static.
std::string fsr_hlsl_form(std::string line) {
  static const std::regex thread_ref("thread (float[0-9]?)& ");
  static const std::regex sample(R"(\.sample\(s[01], (.*)\)(\.rgb)?;$)");
  static const std::regex splat(R"(float3\((-?1\.0e-5f)\))");
  static const std::regex state("^float(4?) fsr");
  line = std::regex_replace(line, thread_ref, "inout $1 ");
  line = std::regex_replace(line, sample, ".SampleLevel(smp, $1, 0.0f)$2;");
  line = std::regex_replace(line, splat, "float3($1, $1, $1)");
  line = std::regex_replace(line, state, "static float$1 fsr");
  for (size_t at = line.find("texture2d<float>"); at != std::string::npos; at = line.find("texture2d<float>"))
    line.replace(at, 16, "Texture2D");
  for (size_t at = line.find("fract("); at != std::string::npos; at = line.find("fract("))
    line.replace(at, 6, "frac(");
  return line;
}

// The guards of the HLSL texts that the Metal texts (one struct a pass) do
// not need.
bool fsr_hlsl_guard(const std::string& line) {
  static const std::regex guard("^#(ifndef|define) FSR_(STATE|EASU|RCAS|RCAS_0|RCAS_0_WARP|RCAS_1)$");
  return std::regex_match(line, guard) || line == "#endif";
}

TEST(FsrHlsl, TextsFollowTheMetalTextsLineForLine) {
  const FsrTextSet m = shader_functions_FSR_metal(), h = shader_functions_FSR_hlsl;
  const char* metal[] = {m.header, m.easu, m.rcas, m.header_01, m.rcas_0, m.rcas_0_warp_samplebump, m.rcas_1};
  const char* hlsl[] = {h.header, h.easu, h.rcas, h.header_01, h.rcas_0, h.rcas_0_warp_samplebump, h.rcas_1};
  for (int t = 0; t < 7; t++) {
    SCOPED_TRACE(t);
    std::vector<std::string> want, got;
    for (const std::string& l : fsr_hlsl_lines(metal[t]))
      if (!fsr_hlsl_guard(l)) want.push_back(fsr_hlsl_form(l));
    for (const std::string& l : fsr_hlsl_lines(hlsl[t]))
      if (!fsr_hlsl_guard(l)) got.push_back(l);
    EXPECT_EQ(got, want);
    for (const std::string& l : fsr_hlsl_lines(hlsl[t])) EXPECT_LT(l.size(), 255u) << l;
  }
}

std::string fsr_hlsl_take(char* text) {
  std::string s = text ? text : "";
  free(text);
  return s;
}

size_t fsr_hlsl_count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

struct FsrHlslCase {
  const char* name;
  const char* shader[2];    // the [SHADER] of each pass (null: one pass)
  const char* filters[2];   // what each pass's pixel program defines: "E" upscaler, "R" sharpener, "0"/"1" stages
  int levels;               // bit 0 the sharpening of stage 0, bit 1 of stage 1
};

const FsrHlslCase kFsrHlslCases[] = {
    {"upscale then sharpen", {"Out = fsrEASU(Tex0);", "Out = fsrRCAS(RCAS.x,Tex0);"}, {"E", "R"}, 0},
    {"both passes upscale", {"Out = fsrEASU(Tex0);", "Out = fsrEASU(Tex0);"}, {"E", "E"}, 0},
    {"one pass reads both", {"Out = fsrEASU(Tex0);\n\t\tOut = Out + fsrRCAS(RCAS.x,Tex0);", nullptr}, {"ER", ""}, 0},
    {"stage sharpening", {"Out = sample(0,Tex0) + sample(1,Tex0);", nullptr}, {"01", ""}, 3},
};

std::string fsr_hlsl_effect(const FsrHlslCase& c) {
  std::string e =
      "[VERTEXFORMAT]\n\tXYZ TEX0\n[DEFINES]\n\tTEXTURE Base;\n\tTEXTURE Two;\n\tPSVECTOR RCAS;\n"
      "[TECHNIQUE]\n\tFSR\n";
  for (int p = 0; p < 2 && c.shader[p]; p++)
    e += "[PASS" + std::to_string(p) +
         "]\n\t[POSITION]\n\t\toPos = iPos;\n\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n\t[SHADER]\n\t\t" +
         c.shader[p] + "\n\t[RENDER_STATE]\n\t\tTEXTURE[0] Base\n\t\tTEXTURE[1] Two\n";
  return e + "[END]\n";
}

TEST(FsrHlsl, PassesCarryTheirFiltersAndCompile) {
  if (!qor_test::have_glslang()) QOR_SKIP_OR_FAIL("glslang missing");
  struct Filter {
    char tag;
    const char* definition;
  };
  const Filter filters[] = {{'E', "AF3 FsrEasuF(AU2 ip)"},
                            {'R', "AF3 FsrRcasF(AU2 ip)"},
                            {'0', "float4 FsrRcasF0(float2 ip, float sharpness)"},
                            {'1', "float4 FsrRcasF1(float2 ip, float sharpness)"}};
  for (const FsrHlslCase& c : kFsrHlslCases) {
    SCOPED_TRACE(c.name);
    CVertexProgram* vp = new CVertexProgram();
    vp->reset(-1);
    vp->fsr_level0 = c.levels & 1;
    vp->fsr_level1 = (c.levels >> 1) & 1;
    const bool ok = vp->read_shader(fsr_hlsl_effect(c).c_str(), kFsrHlslFlags);
    EXPECT_TRUE(ok) << vp->error_text << " " << vp->error_unknown_name;
    const int passes = ok ? vp->get_pass_count() : 0;
    EXPECT_EQ(passes, c.shader[1] ? 2 : 1);
    std::string fx = fsr_hlsl_take(vp->get_string_vsh(0));
    fx = fx.substr(0, fx.find("technique10"));
    // One scope: the guards keep the first definitions (a text repeated by
    // a later pass adds none, which the compiles below would refuse).
    EXPECT_EQ(fsr_hlsl_count(fx, "#undef"), 0u);
    std::string log;
    std::string tag = c.name;
    std::replace(tag.begin(), tag.end(), ' ', '_');
    for (int p = 0; p < passes; p++) {
      const std::string vs = fsr_hlsl_take(vp->get_string_mega_vs(p));
      const std::string ps = fsr_hlsl_take(vp->get_string_mega_ps(p));
      for (const Filter& f : filters) {
        const bool wanted = std::string(c.filters[p]).find(f.tag) != std::string::npos;
        EXPECT_EQ(fsr_hlsl_count(ps, f.definition) > 0, wanted) << "pass " << p << ": " << f.definition;
        if (wanted) {
          EXPECT_GT(fsr_hlsl_count(fx, f.definition), 0u) << f.definition;
        }
      }
      const std::string n = tag + "_" + std::to_string(p);
      log += qor_test::glslang_hlsl_check(vs, n, "RenderPassVS" + std::to_string(p), true);
      log += qor_test::glslang_hlsl_check(ps, n, "RenderPassPS" + std::to_string(p), false);
      log += qor_test::glslang_hlsl_check(fx, n + "_fx", "RenderPassVS" + std::to_string(p), true);
      log += qor_test::glslang_hlsl_check(fx, n + "_fx", "RenderPassPS" + std::to_string(p), false);
    }
    EXPECT_EQ(log, "");
    vp->Free();
    delete vp;
  }
}

}  // namespace
