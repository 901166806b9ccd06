#pragma once
// Reading small script texts into programs for the reader tests.
#include <memory>
#include <string>
#include <vector>

#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"
#include "script/compiler/vtextfile.h"

struct ReadResult {
  std::unique_ptr<Program> program;
  bool ok = false;
  std::vector<std::string> messages;  // the kept diagnostics lines
};

// Wraps the text in braces as the scene loader does and reads it.
inline ReadResult read_program(const std::string& text) {
  ReadResult r;
  CleanDebug();
  r.program = std::make_unique<Program>();
  VirtualTextFile f;
  f.Mem(("{\n" + text + "\n}\n").c_str());
  r.ok = r.program->ReadProgramFromFile(&f);
  for (CElement<char*>* e = list_debug_strings.first; e; e = e->next) r.messages.push_back(e->data);
  CleanDebug();
  return r;
}

inline Fonction* find_function(Program* p, const char* name) {
  if (std::string(name) == "LOOP") return p->fn_loop;
  if (std::string(name) == "OPEN") return p->fn_open;
  if (std::string(name) == "CLOSE") return p->fn_close;
  for (Fonction* f = p->functions; f; f = f->next)
    if (f->name && std::string(f->name) == name) return f;
  return nullptr;
}

// The kinds of the statements of a function, as "2,1,12,1,5".
inline std::string kinds(const Fonction* f) {
  std::string s;
  for (int i = 0; f && i < f->nstatements; i++) {
    if (!s.empty()) s += ',';
    s += std::to_string(f->statements[i].kind);
  }
  return s;
}

inline bool has_message(const ReadResult& r, const std::string& part) {
  for (const std::string& m : r.messages)
    if (m.find(part) != std::string::npos) return true;
  return false;
}

inline std::string all_messages(const ReadResult& r) {
  std::string s;
  for (const std::string& m : r.messages) s += m + "\n";
  return s;
}
