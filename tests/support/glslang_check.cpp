#include "tests/support/glslang_check.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/support.h"

#ifdef QOR_HAVE_GLSLANG
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/SPIRV/Logger.h>
#endif

namespace qor_test {

namespace {

// A folder of this check's own (test processes run side by side), the
// texts written into it under their names.
struct Scratch {
  char dir[32] = "/tmp/qor-glslang-XXXXXX";
  bool made = mkdtemp(dir) != nullptr;
  ~Scratch() {
    if (made) std::filesystem::remove_all(dir);
  }
  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = std::string(dir) + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
};

// The command's output and stderr; `rc` its status (-1 when it did not run).
std::string run_logged(const std::string& cmd, int& rc) { return run_output(cmd + " 2>&1", &rc); }

// A file name the validator's command line takes as it is: letters, digits
// and "_.-", no folder.
bool plain_name(const std::string& name) {
  if (name.empty() || name[0] == '.' || name[0] == '-') return false;
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '-') return false;
  return true;
}

std::string tool_check(const std::vector<std::pair<std::string, std::string>>& shaders) {
  Scratch scratch;
  if (!scratch.made) return "cannot make a folder for glslangValidator";
  std::string cmd = "glslangValidator";
  for (const auto& [text, name] : shaders) {
    if (!plain_name(name)) return name + ": not a plain file name";
    cmd += " '" + scratch.write(name, text) + "'";
  }
  int rc = 0;
  const std::string log = run_logged(cmd, rc);
  if (rc == 0) return "";
  return log.empty() ? "glslangValidator failed" : log;
}

std::string tool_hlsl_check(const std::string& text, const std::string& name, const std::string& entry,
                            bool vertex) {
  Scratch scratch;
  if (!scratch.made) return name + ": cannot make a folder for glslangValidator";
  if (!plain_name(entry)) return name + ": not a plain entry point name\n";
  // The program's own name stays out of the command: the folder is its own.
  const std::string path = scratch.write(vertex ? "program.vert.hlsl" : "program.frag.hlsl", text);
  int rc = 0;
  const std::string log = run_logged(
      "glslangValidator -V -D -e " + entry + " -S " + (vertex ? "vert" : "frag") + " -o /dev/null '" + path + "'", rc);
  return rc == 0 ? "" : name + ": " + (log.empty() ? "glslangValidator failed\n" : log);
}

#ifdef QOR_HAVE_GLSLANG

// The validator itself, not the library: QOR_GLSLANG_TOOL=1, so that both
// ways can be run over the same texts and their verdicts compared.
bool tool_asked() {
  const char* v = std::getenv("QOR_GLSLANG_TOOL");
  return v && std::strcmp(v, "1") == 0;
}

bool ends_with(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The process's built-in tables, made once for every check.
bool library_ready() {
  static const bool ready = ShInitialize() != 0;
  return ready;
}

// The validator's stage of a file name (its last suffix).
bool stage_of(const std::string& name, EShLanguage& stage) {
  if (ends_with(name, ".vert")) stage = EShLangVertex;
  else if (ends_with(name, ".frag")) stage = EShLangFragment;
  else return false;
  return true;
}

// Without -V the validator compiles each file on its own through the
// compiler handle, version 100 when the text names none, the default
// messages and resource limits.
std::string library_check(const std::vector<std::pair<std::string, std::string>>& shaders) {
  if (!library_ready()) return "cannot initialise glslang";
  std::string log;
  for (const auto& [text, name] : shaders) {
    EShLanguage stage = EShLangVertex;
    if (!stage_of(name, stage)) {
      log += name + ": no stage in the name (.vert or .frag)\n";
      continue;
    }
    ShHandle compiler = ShConstructCompiler(stage, 0);
    if (!compiler) return "cannot make a glslang compiler";
    const char* source = text.c_str();
    if (!ShCompile(compiler, &source, 1, nullptr, EShOptNone, GetDefaultResources(), 0, 100, false, EShMsgDefault))
      log += name + "\n" + ShGetInfoLog(compiler);
    ShDestruct(compiler);
  }
  return log;
}

// -V -D: HLSL read for a Vulkan 1.0 client and SPIR-V 1.0, compiled, linked,
// its inputs and outputs mapped, then translated to SPIR-V with the
// optimiser's legalisation as the validator does. The verdict is the
// compile's, link's and mapping's, as the validator's exit status.
std::string library_hlsl_check(const std::string& text, const std::string& name, const std::string& entry,
                               bool vertex) {
  if (!library_ready()) return name + ": cannot initialise glslang\n";
  const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
  const EShMessages messages = EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl);
  glslang::TShader shader(stage);
  const char* source = text.c_str();
  const char* file = name.c_str();
  shader.setStringsWithLengthsAndNames(&source, nullptr, &file, 1);
  shader.setEntryPoint(entry.c_str());
  shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  const bool compiled = shader.parse(GetDefaultResources(), 100, false, messages);
  glslang::TProgram program;
  program.addShader(&shader);
  const bool linked = program.link(messages) && program.mapIO();
  if (compiled && linked) {
    std::vector<unsigned int> spirv;
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    options.disableOptimizer = false;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &logger, &options);
    return "";
  }
  return name + ": " + shader.getInfoLog() + shader.getInfoDebugLog() + program.getInfoLog() +
         program.getInfoDebugLog();
}

#endif

}  // namespace

bool have_glslang() {
#ifdef QOR_HAVE_GLSLANG
  if (!tool_asked()) return true;
#endif
  return have_tool("glslangValidator");
}

std::string glslang_check(const std::vector<std::pair<std::string, std::string>>& shaders) {
#ifdef QOR_HAVE_GLSLANG
  if (!tool_asked()) return library_check(shaders);
#endif
  return tool_check(shaders);
}

std::string glslang_hlsl_check(const std::string& text, const std::string& name, const std::string& entry,
                               bool vertex) {
#ifdef QOR_HAVE_GLSLANG
  if (!tool_asked()) return library_hlsl_check(text, name, entry, vertex);
#endif
  return tool_hlsl_check(text, name, entry, vertex);
}

}  // namespace qor_test
