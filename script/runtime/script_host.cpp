// The command-line script host's run: compile, print, start, run, print,
// release.
#include "script/runtime/script_host.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "script/compiler/fault.h"
#include "foundation/textbuf.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/script_session.h"
#include "script/runtime/script_watchdog.h"
#include "script/runtime/warpfile.h"

namespace {

void add_float(std::string& out, float x) {
  char b[32];
  snprintf(b, sizeof b, "%.9g", static_cast<double>(x));
  out += b;
}

// Elements of an array, the second dimension counted.
size_t elements(const Variable& v) {
  if (v.length <= 0) return 0;
  return static_cast<size_t>(v.length) * static_cast<size_t>(v.dim2 > 1 ? v.dim2 : 1);
}

void print_globals(std::string& out, const Program* p, const ScriptHostOptions& options) {
  if (!options.all_globals) {
    for (const std::string& n : options.globals) out += ScriptHostDescribe(p, n.c_str()) + "\n";
    return;
  }
  for (int i = 0; p && i < p->nglobals; i++)
    if (p->globals[i].name) out += ScriptHostDescribe(p, p->globals[i].name) + "\n";
}

// The fault record, printed the first time it is seen: it is never
// cleared during a run, so a second print would tell nothing new.
bool print_fault(std::string& out, bool& told) {
  const char* fault = SCRIPT_RUNTIME_ERROR.load();
  if (!fault) return false;
  if (!told) {
    const char* fn = SCRIPT_RUNTIME_ERROR_FN.load();
    const int line = SCRIPT_RUNTIME_ERROR_AT_LINE.load();
    out += std::string("fault: ") + fault + " (in " + (fn ? fn : "") +
           (line > 0 ? ", line " + std::to_string(line) : std::string()) + ")\n";
  }
  told = true;
  return true;
}

}  // namespace

std::string ScriptHostDescribe(const Program* p, const char* name) {
  std::string out = name ? name : "";
  int i = p && name ? p->QuelleVariableGlobale(name) : -1;
  if (i < 0) return out + " absent";
  const Variable& v = p->globals[i];
  switch (v.type) {
    case VAR_INT:
      return out + " int " + std::to_string(v.value_int);
    case VAR_FLOAT:
      out += " float ";
      add_float(out, v.value_float);
      return out;
    case VAR_TEXT: {
      out += " text ";
      if (v.text) {
        size_t n = v.length > 0 ? strnlen(v.text, static_cast<size_t>(v.length)) : strlen(v.text);
        out.append(v.text, n);
      }
      return out;
    }
    case VAR_INT_ARRAY: {
      size_t n = elements(v);
      out += " int[" + std::to_string(n) + "]";
      for (size_t k = 0; v.data_int && k < n; k++) out += " " + std::to_string(v.data_int[k]);
      return out;
    }
    case VAR_FLOAT_ARRAY: {
      size_t n = elements(v);
      out += " float[" + std::to_string(n) + "]";
      for (size_t k = 0; v.data_float && k < n; k++) {
        out += " ";
        add_float(out, v.data_float[k]);
      }
      return out;
    }
    case VAR_STRUCT: {
      const char* sname = v.structure >= 0 && v.structure < p->nstructures && p->structures[v.structure].name
                              ? p->structures[v.structure].name
                              : "";
      out += std::string(" struct ") + sname;
      size_t words = v.length > 0 ? static_cast<size_t>(v.length) / 4 : 0;
      for (size_t k = 0; v.data_float && k < words; k++) {
        out += " ";
        add_float(out, v.data_float[k]);
      }
      return out;
    }
    case VAR_HASH:
      return out + " hash " + std::to_string(v.init_int);
    default:
      return out + " unset";
  }
}

std::string ScriptHostFolderOf(const char* path) {
  std::string p = path ? path : "";
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

namespace {

// The scene folder as the player sets it for a loaded scene: the root of
// the resolver, the prefix of relative names and the current folder.
void set_root(const std::string& root) {
  ScriptSetSceneRoot(root.c_str());
  qor::str_format(SCENE_FOLDER_PREFIX, sizeof SCENE_FOLDER_PREFIX, "%s/", root.c_str());
  qor::str_copy(current_path, root.c_str());
}

}  // namespace

ScriptHostResult ScriptHostRun(const std::string& text, const ScriptHostOptions& options) {
  ScriptHostResult r;
  std::string folder = script_include_folder;
  // #include reads beside the script, then below the scene folder.
  script_include_folder = options.include_folder;
  script_include_disk = ScriptIncludeFromDisk;
  if (!options.root.empty()) set_root(options.root);
  ScriptProgram s;
  s.statement_budget = options.budget;
  ScriptCompile(text, &s, options.backend);
  script_include_folder = folder;
  for (const std::string& d : s.diagnostics) r.output += d + "\n";
  r.read_stopped = s.read_stopped;
  // The player's rule: a script with any diagnostic runs nothing, so a
  // statement that failed to compile is never run as what is left of it.
  if (s.read_stopped || !s.diagnostics.empty()) {
    r.output += s.read_stopped ? "reading stopped\n" : "not run: the script does not compile\n";
    ScriptRelease(&s);
    r.status = 1;
    return r;
  }
  // With a time limit a watchdog ends a call that runs past it; the
  // request is cleared once the call has ended, and the halted program
  // runs no further call.
  std::unique_ptr<ScriptWatchdog> dog;
  if (options.time_limit > 0) dog = std::make_unique<ScriptWatchdog>(ScriptRequestInterrupt);
  auto timed = [&](auto call) {
    if (dog) dog->Arm(options.time_limit);
    call();
    if (dog && dog->Disarm()) ScriptClearInterrupt();
  };
  // The globals and the fault record are read once the parallel runs
  // started so far have ended: they change while a run goes on.
  auto end_runs = [&] {
    if (s.program) s.program->WaitParallels();
  };
  ScriptStart(&s);
  timed([&] {
    ScriptRunOpen(&s);
    end_runs();
  });
  r.output += "after OPEN\n";
  print_globals(r.output, s.program, options);
  bool told = false;
  print_fault(r.output, told);
  for (long i = 0; i < options.frames; i++) timed([&] { ScriptRunLoop(&s); });
  // As the player's stop, CLOSE too runs after the runs have ended.
  timed(end_runs);
  r.output += "after " + std::to_string(options.frames) + " frames\n";
  print_globals(r.output, s.program, options);
  if (print_fault(r.output, told)) r.status = 1;
  timed([&] { ScriptRunClose(&s); });
  ScriptRelease(&s);
  return r;
}
