#include "bench/script_host_programs.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/child_time.h"
#include "bench/smoke.h"

namespace qor_bench {
namespace {

struct Program {
  const char* name;
  bool lua_line_matches;  // the Lua version prints the same line (no single-precision sums)
  bool short_run;         // part of the smoke run
};

const Program PROGRAMS[] = {
    {"fib", true, true},      {"numloop", false, false}, {"tables", false, false},
    {"strings", true, true},  {"vecmath", false, false}, {"empty", true, true},
};

const char* const SIDES[] = {"bytecode", "native", "Lua 5.4", "LuaJIT"};
constexpr int kSides = 4;

constexpr double kFaster = 1.03;  // "ahead of": 3 % beyond even, as the in-process aims
constexpr double kStartMs = 3.0;

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The result line of qorscript's output for --frames 0 --globals line: the
// text of `line` when the output is exactly the layout the host prints for
// a clean run (as ../shared/bench-scripts/qorvm.sh reads it), else "".
std::string host_line(const std::string& out) {
  const std::string head = "after OPEN\nline text ";
  if (out.rfind(head, 0) != 0) return "";
  const size_t end = out.find('\n', head.size());
  if (end == std::string::npos) return "";
  const std::string value = out.substr(head.size(), end - head.size());
  return out == head + value + "\nafter 0 frames\nline text " + value + "\n" ? value : "";
}

std::vector<std::string> command(const HostPrograms& h, int side, const std::string& name) {
  const std::string qs = h.folder + "/" + name + ".qs", lua = h.folder + "/" + name + ".lua";
  switch (side) {
    case 0: return {h.qorscript, "--frames", "0", "--globals", "line", qs};
    case 1: return {h.qorscript, "--native", "--frames", "0", "--globals", "line", qs};
    case 2: return {h.lua, lua};
    default: return {h.luajit, lua};
  }
}

// One run of a contender: its wall time in ms and the result line it
// printed; negative time when it failed or printed anything else.
double run_once(const HostPrograms& h, int side, const std::string& name, std::string* line) {
  std::string out;
  const double ms = time_child(command(h, side, name), &out, true);
  if (ms < 0) return -1;
  if (side < 2) {
    *line = host_line(out);
  } else {
    *line = out.size() > 1 && out.back() == '\n' ? out.substr(0, out.size() - 1) : "";
    if (line->find('\n') != std::string::npos) line->clear();
  }
  return line->empty() ? -1 : ms;
}

double speed(double ours, double theirs) { return ours > 0 && theirs > 0 ? theirs / ours : 0.0; }

}  // namespace

void RunHostPrograms(const HostPrograms& h, int rounds, int* met, int* total) {
  std::printf("\nThe shared programs through qorscript, whole processes, best of %d wall times in ms "
              "(contenders in turns), speed = their time / ours:\n",
              rounds);
  if (!exists(h.qorscript) || !exists(h.folder + "/fib.qs")) {
    std::printf("(not run: %s or %s/fib.qs is missing)\n", h.qorscript.c_str(), h.folder.c_str());
    return;
  }
  const bool have[kSides] = {true, true, !h.lua.empty(), !h.luajit.empty()};
  std::map<std::string, double> best[kSides];
  std::map<std::string, std::string> lines[kSides];
  for (int round = 0; round < rounds; round++)
    for (const Program& p : PROGRAMS) {
      if (Smoke() && !p.short_run) continue;
      for (int side = 0; side < kSides; side++) {
        if (!have[side]) continue;
        std::string line;
        const double ms = run_once(h, side, p.name, &line);
        Check(ms >= 0, "%s %s through %s: the run failed or printed no single result line", p.name, SIDES[side],
              command(h, side, p.name)[0].c_str());
        if (ms < 0) continue;
        double& b = best[side][p.name];
        if (b <= 0 || ms < b) b = ms;
        std::string& first = lines[side][p.name];
        if (first.empty()) first = line;
        Check(line == first, "%s %s: \"%s\", before \"%s\"", p.name, SIDES[side], line.c_str(), first.c_str());
      }
    }
  // The two back ends share the float rules, the two interpreters theirs;
  // the programs without single-precision sums print Lua's line.
  for (const Program& p : PROGRAMS) {
    const std::string& bc = lines[0][p.name];
    if (bc.empty()) continue;
    Check(bc.rfind(p.name, 0) == 0, "%s: the result \"%s\" does not name its program", p.name, bc.c_str());
    Check(lines[1][p.name] == bc, "%s: native \"%s\", bytecode \"%s\"", p.name, lines[1][p.name].c_str(), bc.c_str());
    const std::string& lua = lines[2][p.name];
    if (!lua.empty() && !lines[3][p.name].empty())
      Check(lines[3][p.name] == lua, "%s: LuaJIT \"%s\", Lua 5.4 \"%s\"", p.name, lines[3][p.name].c_str(), lua.c_str());
    if (p.lua_line_matches && !lua.empty())
      Check(lua == bc, "%s: qorscript \"%s\", Lua 5.4 \"%s\"", p.name, bc.c_str(), lua.c_str());
  }
  auto at = [&](int side, const char* name) {
    auto t = best[side].find(name);
    return t == best[side].end() ? 0.0 : t->second;
  };
  std::printf("%-9s %9s %9s %9s %9s | %10s %11s %10s  %s\n", "program", "bytecode", "native", "Lua 5.4", "LuaJIT",
              "bc/Lua5.4", "native/LJIT", "native/bc", "result");
  for (const Program& p : PROGRAMS) {
    const double bc = at(0, p.name), nat = at(1, p.name), lua = at(2, p.name), jit = at(3, p.name);
    std::printf("%-9s %9.2f %9.2f %9.2f %9.2f | %10.2f %11.2f %10.2f  %s\n", p.name, bc, nat, lua, jit,
                speed(bc, lua), speed(nat, jit), speed(nat, bc), lines[0][p.name].c_str());
  }
  std::printf("(0: not run%s)\n", Smoke() ? "; a smoke run times the short programs once" : ", or a side missing");
  auto mark = [&](bool known, bool ok) {
    (*total)++;
    if (known && ok) (*met)++;
    return !known ? "?" : ok ? "met" : "NOT met";
  };
  std::printf("\nAims (the shared programs through qorscript):\n");
  for (const Program& p : PROGRAMS) {
    if (!std::strcmp(p.name, "empty")) continue;
    const double bc = at(0, p.name), lua = at(2, p.name);
    std::printf("  %-9s bytecode ahead of Lua 5.4 (%.2f >= %.2f): %s\n", p.name, speed(bc, lua), kFaster,
                mark(bc > 0 && lua > 0, speed(bc, lua) >= kFaster));
  }
  for (const Program& p : PROGRAMS) {
    if (!std::strcmp(p.name, "empty")) continue;
    const double bc = at(0, p.name), nat = at(1, p.name);
    std::printf("  %-9s native faster than the bytecode (%.2f >= %.2f): %s\n", p.name, speed(nat, bc), kFaster,
                mark(bc > 0 && nat > 0, speed(nat, bc) >= kFaster));
  }
  for (const char* name : {"fib", "numloop"}) {
    const double nat = at(1, name), jit = at(3, name);
    std::printf("  %-9s native at half of LuaJIT's speed (%.2f >= 0.5): %s\n", name, speed(nat, jit),
                mark(nat > 0 && jit > 0, speed(nat, jit) >= 0.5));
  }
  const double start = at(0, "empty");
  std::printf("  %-9s qorscript starts in under %.0f ms (%.2f ms; Lua 5.4 %.2f ms): %s\n", "empty", kStartMs, start,
              at(2, "empty"), mark(start > 0, start < kStartMs));
}

}  // namespace qor_bench
