// Whole script texts as scene packages carry them: wrapped in braces and
// read into a program (preprocessor, structures, declarations, bodies).
// Includes are read from an empty folder, so only their refusal runs.
#include <cstdint>
#include <string>

#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"
#include "script/compiler/vtextfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  script_include_folder = "/nonexistent-include-folder";
  std::string text = "{\n" + std::string(reinterpret_cast<const char*>(data), size) + "\n}\n";
  CleanDebug();
  Program* p = new Program;
  VirtualTextFile f;
  f.Mem(text.c_str());
  p->ReadProgramFromFile(&f);
  if (p->nglobals > SCRIPT_MAX_GLOBALS || p->nstructures > SCRIPT_MAX_STRUCTURES) __builtin_trap();
  delete p;
  CleanDebug();
  return 0;
}
