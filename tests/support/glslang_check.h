#pragma once
// Shader texts checked by glslang's front end: its library linked into the
// test binary (one process, the built-in tables made once), or, where the
// library was not found at configure time, its stand-alone validator run
// once a check. Both give the same verdict for the same text: the library
// is called with the options of the validator's command lines.
#include <string>
#include <utility>
#include <vector>

namespace qor_test {

// Whether the checks below can run: the library is linked in, or the
// validator is on the PATH.
bool have_glslang();

// GLSL texts, each compiled on its own as the validator does given several
// files without -V: (text, file name) pairs whose name ends in ".vert" or
// ".frag", the stage. Texts without a #version are read as version 100.
// The empty text when all pass, else glslang's log of those that did not
// (or why the check could not run).
std::string glslang_check(const std::vector<std::pair<std::string, std::string>>& shaders);

// One HLSL program compiled and linked for SPIR-V (Vulkan 1.0) with `entry`
// as the entry point of the vertex or pixel stage, as
// "glslangValidator -V -D -e <entry> -S vert|frag" does. The empty text
// when it compiles, else "<name>: " and glslang's log.
std::string glslang_hlsl_check(const std::string& text, const std::string& name, const std::string& entry,
                               bool vertex);

}  // namespace qor_test
