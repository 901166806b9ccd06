#pragma once
// The five programs of the script benchmarks, in the script language and in
// Lua with the same work sizes: recursive fib, a float arithmetic loop,
// array fill and sum, text building and comparison, and vector maths. Each
// LOOP does one unit of work and leaves its result in the global "r".
#include <string>

namespace script_bench {

struct Case {
  const char* name;
  const char* script;  // the script's globals and LOOP
  const char* lua;     // the same in Lua, with a global LOOP and a result r
};

inline const Case CASES[] = {
    {"fib",
     "int r;\n"
     "int fib(int n)\n{\n  if (n < 2) {\n    return n;\n  }\n  return fib(n - 1) + fib(n - 2);\n}\n"
     "int LOOP()\n{\n  r = fib(20);\n}\n",
     "r = 0\n"
     "local function fib(n)\n  if n < 2 then return n end\n  return fib(n - 1) + fib(n - 2)\nend\n"
     "function LOOP()\n  r = fib(20)\nend\n"},
    {"float_loop",
     "float r;\n"
     "int LOOP()\n{\n  int i;\n  float x;\n  x = 0.5;\n  r = 0;\n"
     "  for (i=0;i<100000;i++)\n  {\n    x = x * 1.0001 + 0.25;\n    r = r + x * 0.5 - x / 3.0;\n"
     "    if (x > 1000.0) {\n      x = x - 1000.0;\n    }\n  }\n}\n",
     "r = 0.0\n"
     "function LOOP()\n  local x = 0.5\n  local acc = 0.0\n"
     "  for i = 0, 99999 do\n    x = x * 1.0001 + 0.25\n    acc = acc + x * 0.5 - x / 3.0\n"
     "    if x > 1000.0 then x = x - 1000.0 end\n  end\n  r = acc\nend\n"},
    {"array",
     "int t[10000];\nint r;\n"
     "int LOOP()\n{\n  int i;\n  int k;\n  r = 0;\n"
     "  for (k=0;k<10;k++)\n  {\n    for (i=0;i<10000;i++) t[i] = i * 3 + k;\n"
     "    for (i=0;i<10000;i++) r = r + t[i];\n  }\n}\n",
     "r = 0\nlocal t = {}\n"
     "function LOOP()\n  local s = 0\n"
     "  for k = 0, 9 do\n    for i = 1, 10000 do t[i] = (i - 1) * 3 + k end\n"
     "    for i = 1, 10000 do s = s + t[i] end\n  end\n  r = s\nend\n"},
    {"text",
     "char * s;\nchar * u;\nint r;\n"
     "int OPEN()\n{\n  s = malloc(64);\n  u = malloc(64);\n}\n"
     "int LOOP()\n{\n  int i;\n  r = 0;\n"
     "  for (i=0;i<2000;i++)\n  {\n    sprintf(s, \"item %d of %d\", i, 2000);\n"
     "    sprintf(u, \"item %d of %d\", i % 10, 2000);\n"
     "    if (strcmp(s, u) == 0) {\n      r = r + strlen(s);\n    }\n  }\n}\n",
     "r = 0\n"
     "function LOOP()\n  local n = 0\n"
     "  for i = 0, 1999 do\n    local s = string.format(\"item %d of %d\", i, 2000)\n"
     "    local u = string.format(\"item %d of %d\", i % 10, 2000)\n"
     "    if s == u then n = n + #s end\n  end\n  r = n\nend\n"},
    {"vector",
     "vector p;\nvector v;\nvector g;\nfloat r;\n"
     "int LOOP()\n{\n  int i;\n  p.x = 0; p.y = 10; p.z = 0;\n  v.x = 1; v.y = 2; v.z = 3;\n"
     "  g.x = 0; g.y = -0.01; g.z = 0;\n  r = 0;\n"
     "  for (i=0;i<10000;i++)\n  {\n    v = v + g;\n    p = p + v * 0.01;\n"
     "    r = r + p.x * v.x + p.y * v.y + p.z * v.z;\n  }\n}\n",
     "r = 0.0\n"
     "function LOOP()\n  local p = {x = 0.0, y = 10.0, z = 0.0}\n  local v = {x = 1.0, y = 2.0, z = 3.0}\n"
     "  local g = {x = 0.0, y = -0.01, z = 0.0}\n  local d = 0.0\n"
     "  for i = 0, 9999 do\n    v.x = v.x + g.x; v.y = v.y + g.y; v.z = v.z + g.z\n"
     "    p.x = p.x + v.x * 0.01; p.y = p.y + v.y * 0.01; p.z = p.z + v.z * 0.01\n"
     "    d = d + p.x * v.x + p.y * v.y + p.z * v.z\n  end\n  r = d\nend\n"},
};

inline std::string script_text(const Case& c) {
  std::string s = c.script;
  if (s.find("int OPEN()") == std::string::npos) s += "int OPEN()\n{\n}\n";
  return s + "int CLOSE()\n{\n}\n";
}

}  // namespace script_bench
