// The two effects of the GPU benchmark that getGFLOPS draws through the
// player's hook: the same quads textured by Tex and Env, with pixel stages
// heavy enough that the draw time measures shading speed. The second effect
// exchanges the two tint constants and ends each of its sixteen rounds with
// a power.
#include <string>

#include "script/runtime/runtime.h"

namespace {

std::string repeat(const std::string& line, int times) {
  std::string s;
  for (int i = 0; i < times; i++) s += line;
  return s;
}

// cst1 and cst2 are the two tint constants of the rounds; the header gives
// them in the order the effect uses them.
std::string effect(const char* cst1, const char* cst2, const char* env_scale, const std::string& rounds,
                   const std::string& tail) {
  std::string s =
      "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n"
      "[DEFINES]\n\tTEXTURE Tex;\n\tTEXTURE Env;\n\tMATRIX PROJ;\n"
      "\tPSCONST cst=0.5,0.5,0.5,0.0;\n";
  s += std::string("\tPSCONST cst1=") + cst1 + ";\n";
  s += std::string("\tPSCONST cst2=") + cst2 + ";\n";
  s += "\tPSCONST scale=" + std::string(env_scale) + ",2.7,1.3,177.0;\n";
  s +=
      "[TECHNIQUE] Model3\n[PASS0]\n"
      "\t[POSITION]\n\t\toPos = iPos *4 PROJ;\n"
      "\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n"
      "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"
      "\t[SHADER]\n"
      "\t\tc = sample(0,Tex0);\n"
      "\t\tt.xy = Tex0.xy * scale.x;\n"
      "\t\tt.xy = frac(t.xy);\n"
      "\t\te = sample(1,t.xy);\n"
      "\t\tc = c + e;\n"
      "\t\tk.xyz = cst.xyz * scale.y;\n"
      "\t\tm.xyz = cst2.xyz * scale.z;\n";
  s += repeat(rounds, 16);
  s += tail;
  s +=
      "\t\tc.w = c.w * Diffuse.w;\n"
      "\t\tOut = c;\n"
      "\t[RENDER_STATE]\n"
      "\t\tTexture[0] Tex\n\t\tTexture[1] Env\n\t\tTextureCoordinate[0] TexCoo0\n"
      "[END]\n";
  return s;
}

const char* const kRound =
    "\t\tc.xyz = c.xyz * Diffuse.xyz;\n\t\tc.xyz = c.xyz + k.xyz;\n"
    "\t\tc.xyz = c.xyz * cst1.xyz;\n\t\tc.xyz = c.xyz + m.xyz;\n";

const std::string kFirst = effect(
    "0.77,0.45,0.13,0.0", "0.15,0.75,0.35,0.0", "2.7", kRound,
    "\t\ts.x = Tex0.x * 1.77;\n\t\ts.x = sin(s.x);\n\t\tc.x = c.x * s.x;\n"
    "\t\tu.x = Tex0.y * 3.14159;\n\t\tc.y = c.y + u.x;\n\t\tc.z = saturate(c.z);\n"
    "\t\tc.x = pow(c.x, scale.w);\n\t\tc.y = pow(c.y, scale.w);\n\t\tc.z = pow(c.z, scale.w);\n"
    "\t\tc.xyz = max(c.xyz, cst1.xyz);\n");

const std::string kSecond = effect(
    "0.15,0.75,0.35,0.0", "0.77,0.45,0.13,0.0", "1.3",
    std::string(kRound) +
        "\t\tc.x = pow(c.x, 17.0);\n\t\tc.y = pow(c.y, 17.0);\n\t\tc.z = pow(c.z, 17.0);\n",
    "");

}  // namespace

const char* gflops_effect_text(int which) { return which == 0 ? kFirst.c_str() : kSecond.c_str(); }
