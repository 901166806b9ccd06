#pragma once
// A compatibility-profile context of Mesa's for the OpenGL-family programs
// of the translator (GLSL 1.20 with the fixed inputs and outputs), with the
// few GL entry points the tests use, loaded through EGL.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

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
  PFNGLUNIFORM4FVPROC Uniform4fv = nullptr;
  PFNGLDRAWARRAYSPROC DrawArrays = nullptr;
  PFNGLREADPIXELSPROC ReadPixels = nullptr;
  PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;

  EGLDisplay previous_display = EGL_NO_DISPLAY;
  EGLContext previous_context = EGL_NO_CONTEXT;
  EGLSurface previous_draw = EGL_NO_SURFACE, previous_read = EGL_NO_SURFACE;

  bool open() {
    previous_display = eglGetCurrentDisplay();
    previous_context = eglGetCurrentContext();
    previous_draw = eglGetCurrentSurface(EGL_DRAW);
    previous_read = eglGetCurrentSurface(EGL_READ);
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
    LOAD(Uniform4fv);
    LOAD(DrawArrays);
    LOAD(ReadPixels);
    LOAD(ActiveTexture);
#undef LOAD
    return CreateShader && LinkProgram && GetProgramInfoLog && DeleteProgram && GenFramebuffers && ReadPixels &&
           DrawArrays && VertexAttribPointer && UniformMatrix4fv && ActiveTexture;
  }
  // The context current before open() is current again.
  ~CompatContext() {
    if (display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (previous_context != EGL_NO_CONTEXT)
      eglMakeCurrent(previous_display, previous_draw, previous_read, previous_context);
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

  // A texture of w x h RGBA texels, repeating, linear or nearest filtered.
  GLuint texture(const uint8_t* rgba, int w, int h, bool linear) {
    GLuint t = 0;
    GenTextures(1, &t);
    BindTexture(GL_TEXTURE_2D, t);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return t;
  }

  // A linked program, 0 with the logs in `log`.
  GLuint program(const std::string& vert, const std::string& frag, std::string& log) {
    GLuint v = shader(GL_VERTEX_SHADER, vert, log), f = shader(GL_FRAGMENT_SHADER, frag, log);
    GLuint p = CreateProgram();
    AttachShader(p, v);
    AttachShader(p, f);
    LinkProgram(p);
    DeleteShader(v);
    DeleteShader(f);
    GLint ok = 0;
    GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
      char buf[2048] = {};
      GetProgramInfoLog(p, sizeof buf, nullptr, buf);
      log += buf;
      DeleteProgram(p);
      return 0;
    }
    return p;
  }

  struct Attribute {
    const char* name;
    int size;
    const float* data;
  };

  // Draws `count` vertices as triangles with the program (its uniforms and
  // textures on units 0 to 14 set by the caller) into a w x h target cleared to 0; the pixels,
  // bottom row first.
  std::vector<uint8_t> draw(GLuint program, const std::vector<Attribute>& attributes, int count, int w, int h) {
    std::vector<uint8_t> zero(static_cast<size_t>(w) * h * 4, 0), px(zero.size());
    // The target is made on a unit of its own: the program's textures stay bound.
    ActiveTexture(GL_TEXTURE15);
    GLuint target = texture(zero.data(), w, h, false);
    BindTexture(GL_TEXTURE_2D, 0);
    ActiveTexture(GL_TEXTURE0);
    GLuint fbo = 0;
    GenFramebuffers(1, &fbo);
    BindFramebuffer(GL_FRAMEBUFFER, fbo);
    FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    UseProgram(program);
    std::vector<GLint> used;
    for (const Attribute& a : attributes) {
      GLint at = GetAttribLocation(program, a.name);
      if (at < 0) continue;
      VertexAttribPointer(static_cast<GLuint>(at), a.size, GL_FLOAT, GL_FALSE, 0, a.data);
      EnableVertexAttribArray(static_cast<GLuint>(at));
      used.push_back(at);
    }
    Viewport(0, 0, w, h);
    ClearColor(0, 0, 0, 0);
    Clear(GL_COLOR_BUFFER_BIT);
    DrawArrays(GL_TRIANGLES, 0, count);
    ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (GLint at : used) DisableVertexAttribArray(static_cast<GLuint>(at));
    UseProgram(0);
    BindFramebuffer(GL_FRAMEBUFFER, 0);
    DeleteFramebuffers(1, &fbo);
    DeleteTextures(1, &target);
    return px;
  }
};
