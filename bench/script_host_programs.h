#pragma once
// The shared benchmark programs (fib, numloop, tables, strings, vecmath,
// empty; each in Lua and in the scene language) run as a user runs them:
// whole processes of qorscript (on the bytecode and on native code) beside
// the Lua 5.4 and LuaJIT interpreters, the contenders in turns, best of N
// wall times. Every run's output is checked before its time counts.
#include <string>

namespace qor_bench {

struct HostPrograms {
  std::string qorscript;  // the host
  std::string folder;     // the programs: NAME.qs and NAME.lua
  std::string lua;        // the interpreters ("" when not installed)
  std::string luajit;
};

// Times the programs (in a smoke run the short ones, once), prints their
// table and aims, and adds the aims judged to met / total.
void RunHostPrograms(const HostPrograms& setup, int rounds, int* met, int* total);

}  // namespace qor_bench
