// Every built-in and golden effect translated for the OpenGL family and as
// HLSL programs, checked by glslang (desktop GLSL 1.20; its HLSL front end).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/api/builtin_effects.h"
#include "render/shader/vertexprogram.h"
#include "tests/support/support.h"

namespace {

// Every technique acceptable; 0x1 the OpenGL family, 0x2 the Direct3D family
// with 0x80000 its shader-model-4 form.
constexpr unsigned kGLFlags = 0x1 | 0x800 | 0x1000 | 0x2000 | 0x40000;
constexpr unsigned kHLSLFlags = 0x2 | 0x800 | 0x1000 | 0x2000 | 0x40000 | 0x80000;

struct Deleter {
  void operator()(CVertexProgram* vp) const {
    vp->Free();
    delete vp;
  }
};
using Translator = std::unique_ptr<CVertexProgram, Deleter>;

std::string take(char* text) {
  std::string s = text ? text : "";
  free(text);
  return s;
}

struct Effect {
  std::string name, text, label;
};

std::vector<Effect> all_effects() {
  std::vector<Effect> out;
  for (int i = 0; i < BUILTIN_COUNT; i++) out.push_back({std::string("builtin_") + std::to_string(i), BUILTIN[i].text, BUILTIN[i].name});
  std::vector<std::string> golden;
  for (const auto& e : std::filesystem::directory_iterator(QOR_SOURCE_DIR "/tests/render/shader/golden"))
    if (e.path().extension() == ".fx") golden.push_back(e.path().string());
  std::sort(golden.begin(), golden.end());
  for (const std::string& p : golden)
    out.push_back({std::filesystem::path(p).stem().string(), qor_test::read_text(p), ""});
  return out;
}

Translator translate(const std::string& text, unsigned flags, bool& ok) {
  Translator vp(new CVertexProgram());
  vp->reset(-1);
  ok = vp->read_shader(text.c_str(), flags);
  return vp;
}

std::string with_version(const std::string& text) { return "#version 120\n" + text; }

TEST(TranslatedPrograms, OpenGLFamilyProgramsPassTheValidator) {
  if (!qor_test::have_tool("glslangValidator")) QOR_SKIP_OR_FAIL("glslangValidator missing");
  std::vector<std::pair<std::string, std::string>> shaders;
  for (const Effect& e : all_effects()) {
    SCOPED_TRACE(e.name);
    // The upscaler and sharpener texts exist in the Metal language only.
    if (e.text.find("fsr") != std::string::npos) continue;
    bool ok = false;
    Translator vp = translate(e.text, kGLFlags, ok);
    ASSERT_TRUE(ok) << vp->error_text << " " << vp->error_unknown_name;
    for (int p = 0; p < vp->get_pass_count(); p++) {
      std::string vert = take(vp->get_string_vsh(p));
      std::string frag = take(vp->get_string_psh(p));
      ASSERT_FALSE(vert.empty());
      ASSERT_FALSE(frag.empty());
      EXPECT_EQ(take(vp->get_string_psh(p)), frag) << "a second call gives the same text";
      std::string name = e.name + "_" + std::to_string(p);
      shaders.push_back({with_version(vert), name + ".vert"});
      shaders.push_back({with_version(frag), name + ".frag"});
    }
  }
  EXPECT_EQ(qor_test::glslang_check(shaders), "");
}

}  // namespace

namespace {

// glslang's HLSL front end (it compiles HLSL to SPIR-V only): the stand-alone
// vertex and pixel programs of every pass, with their entry points.
std::string hlsl_check(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& programs) {
  std::string log;
  for (const auto& [text, name] : programs) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    const bool vertex = name.find(".vert") != std::string::npos;
    const std::string pass = name.substr(name.rfind('_') + 1, 1);
    const std::string cmd = std::string("glslangValidator -V -D -e ") + (vertex ? "RenderPassVS" : "RenderPassPS") +
                            pass + " -S " + (vertex ? "vert" : "frag") + " -o /dev/null '" + path + "' 2>&1";
    if (qor_test::run_status(cmd + " >/dev/null") != 0) log += qor_test::run_output(cmd);
  }
  return log;
}

TEST(TranslatedPrograms, HLSLProgramsPassTheHLSLFrontEnd) {
  if (!qor_test::have_tool("glslangValidator")) QOR_SKIP_OR_FAIL("glslangValidator missing");
  std::vector<std::pair<std::string, std::string>> programs;
  // Not checked: the effects whose statements call intrinsics that the
  // statement compiler writes in the Metal form only (rcp, frac, normalize,
  // saturate, sge ...: the HLSL lines are missing), and the passes whose
  // pixel code comes from the render states (written in Metal only).
  const std::vector<std::string> metal_only = {"BUMP MAPPING", "BUMP MAPPING ANIMATED", "BUMP MAPPING DISPLACE",
                                               "POINT CLOUDS"};
  int checked = 0;
  for (const Effect& e : all_effects()) {
    SCOPED_TRACE(e.name);
    if (e.text.find("fsr") != std::string::npos) continue;
    if (std::find(metal_only.begin(), metal_only.end(), e.label) != metal_only.end()) continue;
    bool ok = false;
    Translator vp = translate(e.text, kHLSLFlags, ok);
    ASSERT_TRUE(ok) << vp->error_text << " " << vp->error_unknown_name;
    for (int p = 0; p < vp->get_pass_count(); p++) {
      if (vp->render_state_route[p]) continue;
      checked++;
      std::string vs = take(vp->get_string_mega_vs(p));
      std::string ps = take(vp->get_string_mega_ps(p));
      ASSERT_NE(vs.find("RenderPassVS" + std::to_string(p)), std::string::npos) << vs;
      std::string name = e.name + "_" + std::to_string(p);
      programs.push_back({vs, name + ".vert.hlsl"});
      if (ps.find("RenderPassPS") != std::string::npos) programs.push_back({ps, name + ".frag.hlsl"});
    }
  }
  char tmpl[] = "/tmp/qor-hlsl-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string log = hlsl_check(tmpl, programs);
  std::filesystem::remove_all(tmpl);
  EXPECT_EQ(log, "");
  EXPECT_GT(checked, 50);
}

}  // namespace

// --- Mesa: the OpenGL-family programs compile and link -------------------------

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

namespace {

// A compatibility-profile context of Mesa's (the programs use the fixed
// GLSL 1.20 inputs and outputs), without a surface. Null when none.
struct CompatContext {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  PFNGLCREATESHADERPROC CreateShader = nullptr;
  PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
  PFNGLCOMPILESHADERPROC CompileShader = nullptr;
  PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
  PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog = nullptr;
  PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
  PFNGLATTACHSHADERPROC AttachShader = nullptr;
  PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
  PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
  PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog = nullptr;
  PFNGLDELETESHADERPROC DeleteShader = nullptr;
  PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
  PFNGLGENTEXTURESPROC GenTextures = nullptr;
  PFNGLBINDTEXTUREPROC BindTexture = nullptr;
  PFNGLTEXIMAGE2DPROC TexImage2D = nullptr;
  PFNGLTEXPARAMETERIPROC TexParameteri = nullptr;
  PFNGLDELETETEXTURESPROC DeleteTextures = nullptr;
  PFNGLVIEWPORTPROC Viewport = nullptr;
  PFNGLCLEARCOLORPROC ClearColor = nullptr;
  PFNGLCLEARPROC Clear = nullptr;
  PFNGLUSEPROGRAMPROC UseProgram = nullptr;
  PFNGLGETATTRIBLOCATIONPROC GetAttribLocation = nullptr;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
  PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer = nullptr;
  PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray = nullptr;
  PFNGLDISABLEVERTEXATTRIBARRAYPROC DisableVertexAttribArray = nullptr;
  PFNGLUNIFORMMATRIX4FVPROC UniformMatrix4fv = nullptr;
  PFNGLUNIFORM1IPROC Uniform1i = nullptr;
  PFNGLDRAWARRAYSPROC DrawArrays = nullptr;
  PFNGLREADPIXELSPROC ReadPixels = nullptr;
  PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;

  bool open() {
    auto get_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_display) return false;
    display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) return false;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return false;
#define LOAD(name) name = reinterpret_cast<decltype(name)>(eglGetProcAddress("gl" #name))
    LOAD(CreateShader);
    LOAD(ShaderSource);
    LOAD(CompileShader);
    LOAD(GetShaderiv);
    LOAD(GetShaderInfoLog);
    LOAD(CreateProgram);
    LOAD(AttachShader);
    LOAD(LinkProgram);
    LOAD(GetProgramiv);
    LOAD(GetProgramInfoLog);
    LOAD(DeleteShader);
    LOAD(DeleteProgram);
    LOAD(GenFramebuffers);
    LOAD(BindFramebuffer);
    LOAD(FramebufferTexture2D);
    LOAD(DeleteFramebuffers);
    LOAD(GenTextures);
    LOAD(BindTexture);
    LOAD(TexImage2D);
    LOAD(TexParameteri);
    LOAD(DeleteTextures);
    LOAD(Viewport);
    LOAD(ClearColor);
    LOAD(Clear);
    LOAD(UseProgram);
    LOAD(GetAttribLocation);
    LOAD(GetUniformLocation);
    LOAD(VertexAttribPointer);
    LOAD(EnableVertexAttribArray);
    LOAD(DisableVertexAttribArray);
    LOAD(UniformMatrix4fv);
    LOAD(Uniform1i);
    LOAD(DrawArrays);
    LOAD(ReadPixels);
    LOAD(ActiveTexture);
#undef LOAD
    return CreateShader && LinkProgram && GetProgramInfoLog && DeleteProgram && GenFramebuffers && ReadPixels &&
           DrawArrays && VertexAttribPointer && UniformMatrix4fv && ActiveTexture;
  }
  ~CompatContext() {
    if (display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  }

  GLuint shader(GLenum kind, const std::string& text, std::string& log) {
    GLuint s = CreateShader(kind);
    const char* src = text.c_str();
    ShaderSource(s, 1, &src, nullptr);
    CompileShader(s);
    GLint ok = 0;
    GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char buf[2048] = {};
      GetShaderInfoLog(s, sizeof buf, nullptr, buf);
      log += buf;
    }
    return s;
  }

  // The empty text when both compile and the program links.
  std::string link(const std::string& vert, const std::string& frag) {
    std::string log;
    GLuint v = shader(GL_VERTEX_SHADER, vert, log), f = shader(GL_FRAGMENT_SHADER, frag, log);
    GLuint p = CreateProgram();
    AttachShader(p, v);
    AttachShader(p, f);
    LinkProgram(p);
    GLint ok = 0;
    GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
      char buf[2048] = {};
      GetProgramInfoLog(p, sizeof buf, nullptr, buf);
      log += buf;
    }
    DeleteShader(v);
    DeleteShader(f);
    DeleteProgram(p);
    return log;
  }
};

TEST(TranslatedPrograms, MesaCompilesAndLinksTheOpenGLFamilyPrograms) {
  CompatContext gl;
  if (!gl.open()) QOR_SKIP_OR_FAIL("no compatibility-profile context from Mesa");
  int linked = 0;
  for (const Effect& e : all_effects()) {
    if (e.text.find("fsr") != std::string::npos) continue;  // Metal-only helper texts
    bool ok = false;
    Translator vp = translate(e.text, kGLFlags, ok);
    ASSERT_TRUE(ok) << e.name;
    for (int p = 0; p < vp->get_pass_count(); p++) {
      std::string vert = with_version(take(vp->get_string_vsh(p)));
      std::string frag = with_version(take(vp->get_string_psh(p)));
      EXPECT_EQ(gl.link(vert, frag), "") << e.name << " pass " << p << "\n" << vert << "\n" << frag;
      linked++;
    }
  }
  EXPECT_GT(linked, 60);
}

}  // namespace

namespace {

GLuint solid_texture(CompatContext& gl, const uint8_t rgba[4], int size) {
  std::vector<uint8_t> px(static_cast<size_t>(size) * size * 4);
  for (size_t i = 0; i < px.size(); i++) px[i] = rgba[i % 4];
  GLuint t = 0;
  gl.GenTextures(1, &t);
  gl.BindTexture(GL_TEXTURE_2D, t);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return t;
}

// A lit and textured quad drawn by the translated OpenGL-family programs on
// Mesa: the texel times the vertex colour, read back from the target.
TEST(TranslatedPrograms, MesaDrawsTheOpenGLFamilyPrograms) {
  CompatContext gl;
  if (!gl.open()) QOR_SKIP_OR_FAIL("no compatibility-profile context from Mesa");
  bool ok = false;
  Translator vp = translate(
      "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n[DEFINES]\n\tMATRIX MODEL;\n\tTEXTURE Tex;\n"
      "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n"
      "\t[MAPPING0]\n\t\toTexture0 = iTexture0;\n"
      "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tOut = c * Diffuse;\n"
      "\t[RENDER_STATE]\n\t\tTEXTURE[0] Tex\n[END]\n",
      kGLFlags, ok);
  ASSERT_TRUE(ok) << vp->error_text;
  const std::string vert = with_version(take(vp->get_string_vsh(0)));
  const std::string frag = with_version(take(vp->get_string_psh(0)));

  constexpr int kSize = 4;
  const uint8_t target_init[4] = {0, 0, 0, 0}, texel[4] = {200, 100, 50, 255};
  GLuint target = solid_texture(gl, target_init, kSize);
  GLuint fbo = 0;
  gl.GenFramebuffers(1, &fbo);
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  GLuint tex = solid_texture(gl, texel, 2);

  std::string log;
  GLuint v = gl.shader(GL_VERTEX_SHADER, vert, log), f = gl.shader(GL_FRAGMENT_SHADER, frag, log);
  ASSERT_EQ(log, "") << vert << frag;
  GLuint program = gl.CreateProgram();
  gl.AttachShader(program, v);
  gl.AttachShader(program, f);
  gl.LinkProgram(program);
  gl.UseProgram(program);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  gl.UniformMatrix4fv(gl.GetUniformLocation(program, "MODEL"), 1, GL_FALSE, identity);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, tex);
  gl.Uniform1i(gl.GetUniformLocation(program, "Tex"), 0);

  // Two triangles over the target.
  const float pos[6][4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}};
  const float col[6][4] = {{0.5f, 1, 1, 1}, {0.5f, 1, 1, 1}, {0.5f, 1, 1, 1},
                           {0.5f, 1, 1, 1}, {0.5f, 1, 1, 1}, {0.5f, 1, 1, 1}};
  const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  struct Attribute {
    const char* name;
    int size;
    const float* data;
  } attributes[] = {{"VertexPosition", 4, &pos[0][0]}, {"VertexColor", 4, &col[0][0]},
                    {"MultiTexCoord0", 2, &uv[0][0]}};
  for (const Attribute& a : attributes) {
    GLint at = gl.GetAttribLocation(program, a.name);
    ASSERT_GE(at, 0) << a.name;
    gl.VertexAttribPointer(static_cast<GLuint>(at), a.size, GL_FLOAT, GL_FALSE, 0, a.data);
    gl.EnableVertexAttribArray(static_cast<GLuint>(at));
  }
  gl.Viewport(0, 0, kSize, kSize);
  gl.ClearColor(0, 0, 0, 0);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gl.DrawArrays(GL_TRIANGLES, 0, 6);
  std::vector<uint8_t> px(kSize * kSize * 4);
  gl.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  for (const Attribute& a : attributes) {
    GLint at = gl.GetAttribLocation(program, a.name);
    if (at >= 0) gl.DisableVertexAttribArray(static_cast<GLuint>(at));
  }
  gl.UseProgram(0);
  gl.DeleteShader(v);
  gl.DeleteShader(f);
  gl.DeleteProgram(program);
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.DeleteFramebuffers(1, &fbo);
  gl.DeleteTextures(1, &tex);
  gl.DeleteTextures(1, &target);

  const int want[4] = {100, 100, 50, 255};
  for (int i = 0; i < kSize * kSize; i++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(px[4 * i + c], want[c], 1) << "pixel " << i << " channel " << c;
}

}  // namespace
